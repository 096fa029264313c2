// The children of mixingForm, in the order start_up creates them. The
// creation, the start-up batch's foresight of what they convert and the
// tests that find their windows all read this one table.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Toggle.h>

#include "app/tintwell.h"

namespace tintwell {

// How a child is made: a text widget (Label, Toggle, Command) gets a font
// set only when it is international; a given background is the pixel of
// an entry of the colour table and is never looked up, nor is the typed "white"
// foreground of the colour swatch.
constexpr int TEXT = 1;
constexpr int GIVES_BACKGROUND = 2;
constexpr int TYPED_WHITE = 4;

// app/startup.cpp: the children no file reads after start_up creates
// them; only this table points at them
extern Widget redLocked, greenLocked, blueLocked, title, quit, hueLabel, satLabel, valLabel;

struct FormChild {
	const char *name;
	WidgetClass *cls;
	Widget *handle;  // null for the memory cells, kept in memory_widgets
	int how;
	int entry;       // of the given background
};

// name              class                  handle           how                                   entry
inline constexpr FormChild FORM_CHILDREN[] = {
	{"redLocked",      &labelWidgetClass,     &redLocked,      TEXT,                                0},
	{"greenLocked",    &labelWidgetClass,     &greenLocked,    TEXT,                                0},
	{"blueLocked",     &labelWidgetClass,     &blueLocked,     TEXT,                                0},
	{"title",          &labelWidgetClass,     &title,          TEXT,                                0},
	{"redScroll",      &scrollbarWidgetClass, &redScroll,      0,                                   0},
	{"greenScroll",    &scrollbarWidgetClass, &greenScroll,    0,                                   0},
	{"blueScroll",     &scrollbarWidgetClass, &blueScroll,     0,                                   0},
	{"lockedScroll",   &scrollbarWidgetClass, &lockedScroll,   0,                                   0},
	{"mixedColor",     &labelWidgetClass,     &mixedColor,     TEXT | GIVES_BACKGROUND | TYPED_WHITE, CURRENT_COLOUR},
	{"redIntensity",   &widgetClass,          &redIntensity,   GIVES_BACKGROUND,                    RED_INTENSITY},
	{"greenIntensity", &widgetClass,          &greenIntensity, GIVES_BACKGROUND,                    GREEN_INTENSITY},
	{"blueIntensity",  &widgetClass,          &blueIntensity,  GIVES_BACKGROUND,                    BLUE_INTENSITY},
	{"tripleValue",    &toggleWidgetClass,    &tripleValue,    TEXT,                                0},
	{"quit",           &commandWidgetClass,   &quit,           TEXT,                                0},
	{"hueLabel",       &labelWidgetClass,     &hueLabel,       TEXT,                                0},
	{"satLabel",       &labelWidgetClass,     &satLabel,       TEXT,                                0},
	{"valLabel",       &labelWidgetClass,     &valLabel,       TEXT,                                0},
	{"hueScroll",      &scrollbarWidgetClass, &hueScroll,      0,                                   0},
	{"satScroll",      &scrollbarWidgetClass, &satScroll,      0,                                   0},
	{"valScroll",      &scrollbarWidgetClass, &valScroll,      0,                                   0},
	// the MEMORY_CELLS cells, all of this one name, each with its own entry
	{"colorMemory",    &widgetClass,          nullptr,         GIVES_BACKGROUND,                    MEMORY_BASE},
};
constexpr int NAMED_CHILDREN = int(sizeof FORM_CHILDREN / sizeof FORM_CHILDREN[0]) - 1;
inline constexpr const FormChild &MEMORY_CHILD = FORM_CHILDREN[NAMED_CHILDREN];

}  // namespace tintwell
