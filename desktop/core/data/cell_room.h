// Grids and trees that show every text of their cells whole: a column grows to its title and
// its texts as rows come and change, up to a bound that keeps it readable beside the others;
// a longer text wraps in a row grown to hold it.
#pragma once

class QAbstractItemView;

namespace dorvik::desktop {

// Keeps the texts of this view whole from now on (once per view; a later call does nothing).
void KeepTextsWhole(QAbstractItemView* view);

// Every grid and tree the program shows keeps its texts whole, whoever builds it: a list
// frame, a card's table or a dialog's tree. Called once after the application is created.
void KeepEveryViewsTextsWhole();

// The widest a column grows for its texts in a view whose visible part is `viewport` wide;
// a longer text wraps.
int WidestColumn(int viewport);

}  // namespace dorvik::desktop
