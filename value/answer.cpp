// Every ownership of the editor's selections hands Xt this procedure and
// no done procedure. Xt then writes each answer, frees it with XtFree and
// forgets the reply. With a done procedure it would keep a record, a timer
// and an event handler for each reply until the requestor deleted its
// property, which a careless requestor never does (and a reply to the root
// window is never released): every later request would pay for them all.
#include <cstring>

#include <X11/Xatom.h>

#include "app/tintwell.h"

namespace tintwell {

Atom atom_named(Display *d, AtomPtr &holder, const char *name)
{
	if (!holder)
		holder = XmuMakeAtom(name);
	return XmuInternAtom(d, holder);
}

Atom multiple_atom(Display *d)
{
	static AtomPtr holder;
	return atom_named(d, holder, "MULTIPLE");
}

size_t value_bytes(unsigned long length, int format)
{
	switch (format) {
	case 8:
		return length;
	case 16:
		return length * sizeof(short);
	case 32:
		return length * sizeof(long);
	default:
		return (size_t) -1;
	}
}

Boolean text_answer(Display *d, Atom target, const char *text, Atom *type, XtPointer *value,
                    unsigned long *length, int *format)
{
	if (target != XA_STRING && target != XA_UTF8_STRING(d) && target != XA_TEXT(d))
		return False;
	*type = target == XA_UTF8_STRING(d) ? XA_UTF8_STRING(d) : XA_STRING;
	*value = (XtPointer) text;
	*length = strlen(text);
	*format = 8;
	return True;
}

XtPointer answer_copy(const void *data, size_t bytes)
{
	char *copy = XtMalloc(bytes ? (Cardinal) bytes : 1);
	if (bytes)
		memcpy(copy, data, bytes);
	return copy;
}

// convert_selection hands out storage of its own (the label's text, its
// buffer of standard targets); Xt frees what it is given, so it gets a copy.
Boolean answer_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                         XtPointer *value, unsigned long *length, int *format)
{
	if (!convert_selection(w, selection, target, type, value, length, format))
		return False;
	size_t bytes = value_bytes(*length, *format);
	if (bytes == (size_t) -1)
		return False;
	*value = answer_copy(*value, bytes);
	return True;
}

}  // namespace tintwell
