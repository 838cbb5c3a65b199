#pragma once

class QWidget;

// Forms laid out at fixed places and sizes were drawn for one font; in
// another (a Linux desktop's faces, a larger text size) captions would be
// cut. growToFit makes every captioned control (label, button, check box,
// group, edit) at least as large as its caption needs and pushes what lies
// to its right or below it along, so that nothing overlaps that did not;
// containers and the form grow to hold them, keeping their margins, and
// controls that reached a container's right margin keep reaching it. With
// the font the layout was drawn for nothing moves.
namespace captionfit {

void growToFit(QWidget* form);

} // namespace captionfit
