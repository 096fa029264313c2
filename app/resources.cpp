// Resources read straight from a database before the widgets exist: the
// scale, the desktop's Xft.dpi, what the user gives a child of the form.
// They are looked up as the toolkit will look them up for the widgets.
#include <initializer_list>

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>
#include <X11/Xmu/CharSet.h>

#include "app/tintwell.h"

namespace tintwell {

int resource_path(const ResourceOwner &owner, XrmQuark *names, XrmQuark *classes)
{
	if (owner.depth < 1)
		return 0;
	String application, application_class;
	XtGetApplicationNameAndClass(display, &application, &application_class);
	names[0] = XrmStringToQuark(application);
	classes[0] = XrmStringToQuark(application_class);
	if (owner.depth < 2)
		return 1;
	names[1] = XrmStringToQuark("mixingForm");
	classes[1] = XrmStringToQuark(formWidgetClass->core_class.class_name);
	if (owner.depth < 3)
		return 2;
	names[2] = XrmStringToQuark(owner.name);
	classes[2] = XrmStringToQuark(owner.cls->core_class.class_name);
	return 3;
}

const char *resource_string(XrmDatabase db, const ResourceOwner &owner, const char *resource,
                            const char *resource_class, bool *found)
{
	// the owner's path, then the resource's, which may have parts (Xft.dpi)
	constexpr int MOST_PARTS = 8;
	XrmQuark names[MOST_PARTS + 4], classes[MOST_PARTS + 4];
	int depth = resource_path(owner, names, classes);
	XrmQuark resource_names[MOST_PARTS + 1], resource_classes[MOST_PARTS + 1];
	XrmStringToQuarkList(resource, resource_names);
	XrmStringToQuarkList(resource_class, resource_classes);
	int i = 0;
	for (; i < MOST_PARTS && resource_names[i] != NULLQUARK; i++) {
		names[depth + i] = resource_names[i];
		classes[depth + i] = resource_classes[i];
	}
	names[depth + i] = classes[depth + i] = NULLQUARK;

	XrmRepresentation type;
	XrmValue value;
	bool there = XrmQGetResource(db, names, classes, &type, &value);
	if (found)
		*found = there;
	return there && type == XrmPermStringToQuark(XtRString) ? (const char *) value.addr : nullptr;
}

// As Xt's converter reads a Boolean: the Latin-1 case is not told apart.
bool is_true(const char *value)
{
	for (const char *yes : {"true", "yes", "on", "1"})
		if (value && XmuCompareISOLatin1(value, yes) == 0)
			return true;
	return false;
}

}  // namespace tintwell
