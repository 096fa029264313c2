// The fallback resources: the whole look and every binding of the editor.
// They are merged under the user's own entries at start-up, so any of
// them can be changed from a resource file.
#include <iterator>

#include "app/tintwell.h"

namespace tintwell {

// the translation tables, one resource line each
#define SCROLLBAR_TABLE \
	"<Btn1Down>: border() StartScroll(Forward)\\n" \
	"<Btn2Down>: border() StartScroll(Continuous) MoveThumb() NotifyThumb()\\n" \
	"<Btn3Down>: border() StartScroll(Backward)\\n" \
	"<Btn2Motion>: MoveThumb() NotifyThumb()\\n" \
	"<BtnUp>: border(reset) NotifyScroll(Proportional) EndScroll() update_triple()"

// A change of hue, saturation or value can move red, green and blue together, so a press names all
// three channels where a swatch names one. The actions of an entry run from left to right: the
// channels are set before the scroll starts, and stopped before it ends and update_triple() runs.
// With no #override the table replaces the scrollbar's own, so the scrolling actions must be
// listed too. A literal that breaks off inside an entry ends in a space, or two actions would run
// together.
#define HSV_TABLE \
	"<Btn1Down>: set_scroll(red) set_scroll(green) set_scroll(blue) StartScroll(Forward)\\n" \
	"<Btn2Down>: set_scroll(red) set_scroll(green) set_scroll(blue) " \
		"StartScroll(Continuous) MoveThumb() NotifyThumb()\\n" \
	"<Btn3Down>: set_scroll(red) set_scroll(green) set_scroll(blue) StartScroll(Backward)\\n" \
	"<Btn2Motion>: MoveThumb() NotifyThumb()\\n" \
	"<BtnUp>: stop_scroll(red) stop_scroll(green) stop_scroll(blue) " \
		"NotifyScroll(Proportional) EndScroll() update_triple()"

// Each button has its own channel, and its press and release must name the same one. The motion
// entry asks for no button, so move_scroll() is also called while none is held. The key entries
// name no modifier and would match Ctrl+C as well; the #override of the form's accelerators puts
// copy_value() ahead of them for that key.
#define MIXED_TABLE \
	"<Btn1Down>: set_scroll(red)\\n" \
	"<Btn1Up>: stop_scroll(red)\\n" \
	"<Btn2Down>: set_scroll(green)\\n" \
	"<Btn2Up>: stop_scroll(green)\\n" \
	"<Btn3Down>: set_scroll(blue)\\n" \
	"<Btn3Up>: stop_scroll(blue)\\n" \
	"<Key>c: change_text_colour()\\n" \
	"<Key>t: change_text_colour()\\n" \
	"<MotionNotify>: move_scroll()"

// The argument must be a string literal, as it is joined to its neighbours: SWATCH_TABLE("red")
// gives set_scroll(red) and stop_scroll(red). Each swatch answers to button 1 alone, for its own
// channel.
#define SWATCH_TABLE(c) \
	"<Btn1Down>: set_scroll(" c ")\\n" \
	"<Btn1Up>: stop_scroll(" c ")\\n" \
	"<MotionNotify>: move_scroll()"

// A line for a widget's name beats one for its class: hueScroll gets HSV_TABLE, not the Scrollbar
// table. The values of fromHoriz and fromVert are widget names too, so a renamed widget must be
// renamed there as well. Sizes leave out borders, and the form's default distance is 4. A lock box
// is 15 + 2 wide and 6 from the next, a scrollbar 15 + 4 and 4 from the next: both step by 23,
// which keeps the columns aligned. Three swatches, 3 * 52 + 2 * 4 = 164, match mixedColor, 162 +
// 2.
const char *const fallback_resources[] = {
	// the window manager's close ends the editor as Quit does
	"Tintwell.translations: <Message>WM_PROTOCOLS: quit_editor()",
	// installed on every widget: they join its own translations
	"*mixingForm.accelerators: #override\\n"
		"Ctrl<Key>c: copy_value()\\n"
		"<Key>XF86Copy: copy_value()\\n"
		"Ctrl<Key>v: paste_clipboard()\\n"
		"<Key>XF86Paste: paste_clipboard()\\n"
		"Ctrl<Key>g: pick_screen_colour()",
	// the loupe of a pick: its image in pixels, square, and its zoom
	"*loupeSize: 120",
	"*loupeZoom: 8",

	"*Foreground: black",
	"*Background: white",
	"*BorderColor: black",

	"*mixingForm.translations: <Expose>: draw_boxed()",

	"*Scrollbar.borderWidth: 2",
	"*Scrollbar.height: 255",
	"*Scrollbar.width: 15",
	"*Scrollbar.translations: " SCROLLBAR_TABLE,

	"*redLocked.width: 15",
	"*redLocked.height: 15",
	"*redLocked.label: ",
	"*redLocked.horizDistance: 5",
	"*redLocked.translations: <Btn1Down>: lock_toggle(red)",
	"*greenLocked.width: 15",
	"*greenLocked.height: 15",
	"*greenLocked.label: ",
	"*greenLocked.fromHoriz: redLocked",
	"*greenLocked.horizDistance: 6",
	"*greenLocked.translations: <Btn1Down>: lock_toggle(green)",
	"*blueLocked.width: 15",
	"*blueLocked.height: 15",
	"*blueLocked.label: ",
	"*blueLocked.fromHoriz: greenLocked",
	"*blueLocked.horizDistance: 6",
	"*blueLocked.translations: <Btn1Down>: lock_toggle(blue)",

	"*title.label: TintWell v1.2",
	"*title.borderWidth: 0",
	"*title.width: 187",
	"*title.height: 15",
	"*title.fromHoriz: blueLocked",
	"*title.vertDistance: 6",

	"*redScroll.foreground: red",
	"*redScroll.borderColor: red",
	"*redScroll.fromVert: redLocked",
	"*greenScroll.foreground: #4fb51e",
	"*greenScroll.borderColor: #4fb51e",
	"*greenScroll.fromHoriz: redScroll",
	"*greenScroll.fromVert: greenLocked",
	"*blueScroll.foreground: blue",
	"*blueScroll.borderColor: blue",
	"*blueScroll.fromHoriz: greenScroll",
	"*blueScroll.fromVert: blueLocked",
	"*lockedScroll.fromHoriz: blueScroll",
	"*lockedScroll.fromVert: title",
	"*lockedScroll.sensitive: false",

	"*mixedColor.label: To change the\\ncolour of this\\nexample text\\n"
		"type \"c\" or \"t\"\\nin this window.",
	"*mixedColor.height: 148",
	"*mixedColor.width: 162",
	"*mixedColor.fromHoriz: lockedScroll",
	"*mixedColor.fromVert: title",
	"*mixedColor.translations: " MIXED_TABLE,

	"*redIntensity.height: 50",
	"*redIntensity.width: 50",
	"*redIntensity.fromVert: mixedColor",
	"*redIntensity.fromHoriz: lockedScroll",
	"*redIntensity.translations: " SWATCH_TABLE("red"),
	"*greenIntensity.height: 50",
	"*greenIntensity.width: 50",
	"*greenIntensity.fromVert: mixedColor",
	"*greenIntensity.fromHoriz: redIntensity",
	"*greenIntensity.translations: " SWATCH_TABLE("green"),
	"*blueIntensity.height: 50",
	"*blueIntensity.width: 50",
	"*blueIntensity.fromVert: mixedColor",
	"*blueIntensity.fromHoriz: greenIntensity",
	"*blueIntensity.translations: " SWATCH_TABLE("blue"),

	"*tripleValue.label: #ffffff",
	"*tripleValue.width: 162",
	"*tripleValue.fromHoriz: lockedScroll",
	"*tripleValue.fromVert: redIntensity",
	"*quit.label: Quit",
	"*quit.width: 162",
	"*quit.fromVert: tripleValue",
	"*quit.fromHoriz: lockedScroll",

	"*hueLabel.label: H",
	"*hueLabel.fromHoriz: title",
	"*hueLabel.width: 15",
	"*hueLabel.height: 15",
	"*hueLabel.horizDistance: 6",
	"*satLabel.label: S",
	"*satLabel.fromHoriz: hueLabel",
	"*satLabel.width: 15",
	"*satLabel.height: 15",
	"*satLabel.horizDistance: 6",
	"*valLabel.label: V",
	"*valLabel.fromHoriz: satLabel",
	"*valLabel.width: 15",
	"*valLabel.height: 15",
	"*valLabel.horizDistance: 6",
	"*hueScroll.fromHoriz: mixedColor",
	"*hueScroll.fromVert: hueLabel",
	"*hueScroll.translations: " HSV_TABLE,
	"*satScroll.fromHoriz: hueScroll",
	"*satScroll.fromVert: satLabel",
	"*satScroll.translations: " HSV_TABLE,
	"*valScroll.fromVert: valLabel",
	"*valScroll.fromHoriz: satScroll",
	"*valScroll.translations: " HSV_TABLE,

	"*colorMemory.width: 22",
	"*colorMemory.height: 22",
	"*colorMemory.borderWidth: 1",
	"*colorMemory.borderColor: black",
	"*colorMemory.translations: <Btn1Down>: pick_memory()\\n<Btn2Down>: paste_primary()",
};

// No null pointer ends the array, so whoever walks it needs this count.
const int fallback_count = std::size(fallback_resources);
// A forgotten comma would join two lines into one string without an error, and both resources
// would be spoilt; the count then falls short and the build stops. Change the number whenever a
// line is added or taken out.
static_assert(std::size(fallback_resources) == 107);

}  // namespace tintwell
