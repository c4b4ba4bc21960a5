// The program's picture lists, as the data module keeps them: the small image list
// `ImageList1` (general pictures by index: list flags, sources, directions, the tree's
// pictures), `ImageListZakazPlace` (order states) and the review stars. Every screen that
// draws "picture N" takes it from here, so one index is one picture everywhere.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <map>

#include "platform/db/fwd.h"

namespace dorvik::desktop {

// The navigation tree's picture for a MenuImageID; none for -1 or an unknown id.
QIcon MenuImage(int id);

class TImageList {
  public:
    enum class Kind { General, ZakazPlace, Stars };
    explicit TImageList(Kind kind) : kind_(kind) {}
    int Count() const;
    QSize Size() const;
    // Picture `index`; a null pixmap outside 0 .. Count()-1.
    QPixmap Picture(int index) const;
    QIcon Icon(int index) const;

  private:
    QPixmap Draw(int index) const;
    Kind kind_;
    mutable std::map<int, QPixmap> cache_;
};

const TImageList& ImageList1();
// A picture of the small image list, or a stand-in of the style when the list has no such
// picture.
QIcon SmallImage(int id);
const TImageList& ImageListZakazPlace();
// Six pictures: none to five stars of a review's rating.
const TImageList& ImageListStars();

// A list column's picture for a flag: picture `on` of the small list when true, `off` when
// false (none for -1), none for NULL.
std::function<QIcon(const db::Value&)> FlagPicture(int on, int off = -1);
// A list column's picture by value: the picture mapped to the value, none for the others.
std::function<QIcon(const db::Value&)> ValuePicture(std::map<long long, int> pictures);

// Makes `box` the picture choice of the small image list: items "1" to N, N being the
// list's count, item i standing for picture i; each is drawn as the picture followed, two
// pixels to its right, by its number. No current item means no picture.
void MakeImagePicker(QComboBox* box, const TImageList& list = ImageList1());

}  // namespace dorvik::desktop
