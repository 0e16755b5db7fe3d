#pragma once
// Accessible interfaces the program gives assistive technology in place of
// the toolkit's own, where those fail.

// Installs them for the whole application (once; later calls do nothing).
// Needs a running QApplication.
//
// Scroll areas: the toolkit's interface (Qt 6.4) answers a question for a
// child by its index without checking the index, and its children (the
// viewport and the scroll bars that are shown) change as content grows and
// shrinks. A screen reader that counted the children a moment before asks
// for one that is gone, and the program read past the end of the list and
// crashed. This one gives the same children, the same role and the same
// answers, and nothing for an index that is out of range.
void installAccessibleInterfaces();
