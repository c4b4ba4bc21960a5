// The program's picture lists: one picture per index, the indexes the lists draw, and the
// picture choice of the profile structure dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "desktop/admin/rights.h"
#include "desktop/cars/car_dictionaries.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/drivers/drivers_common.h"

namespace dorvik::desktop::test {
namespace {

QImage ImageOf(const QIcon& icon) { return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage(); }
QImage Small(int index) { return ImageList1().Picture(index).toImage(); }

TEST(ImageLists, EveryIndexHasAPictureAndTheNamedOnesDiffer) {
    for (const TImageList* list : {&ImageList1(), &ImageListZakazPlace(), &ImageListStars()}) {
        ASSERT_GT(list->Count(), 0);
        for (int i = 0; i < list->Count(); ++i) {
            ASSERT_FALSE(list->Picture(i).isNull()) << i;
            EXPECT_EQ(list->Picture(i).size(), list->Size()) << i;
        }
        EXPECT_TRUE(list->Picture(-1).isNull());
        EXPECT_TRUE(list->Picture(list->Count()).isNull());
        EXPECT_TRUE(list->Icon(list->Count()).isNull());
    }
    // The highest picture any screen names is in the list.
    EXPECT_GT(ImageList1().Count(), 129);
    const int named[] = {13, 19, 25, 34, 35, 42, 43, 56, 87, 89, 91, 99, 100, 109, 110, 111, 113, 122, 129};
    for (int a : named)
        for (int b : named)
            if (a < b) EXPECT_NE(Small(a), Small(b)) << a << " and " << b;
    // Stars: each more has more gold in it.
    auto gold = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == QColor(255, 200, 0)) ++n;
        return n;
    };
    EXPECT_EQ(gold(ImageListStars().Picture(0).toImage()), 0);
    int before = 0;
    for (int i = 1; i < ImageListStars().Count(); ++i) {
        const int g = gold(ImageListStars().Picture(i).toImage());
        EXPECT_GT(g, before) << i;
        before = g;
    }
}

TEST(ImageLists, DriversListsDrawTheirValuesWithTheirPictures) {
    struct Case {
        const char* what;
        QIcon (*picture)(const db::Value&);
        db::Value value;
        int index;  // -1: no picture
    };
    const Case cases[] = {
        {"working", DriverStatePicture, db::Value(0), 89},
        {"dismissed", DriverStatePicture, db::Value(1), 13},
        {"another state", DriverStatePicture, db::Value(2), -1},
        {"no state", DriverStatePicture, db::Value(), -1},
        {"outgoing", MessageDirectionPicture, db::Value(true), 42},
        {"incoming", MessageDirectionPicture, db::Value(false), 43},
        {"sent", SentPicture, db::Value(true), 87},
        {"not sent", SentPicture, db::Value(false), -1},
        {"set by hand", ManualPicture, db::Value(true), 25},
        {"not by hand", ManualPicture, db::Value(false), -1},
    };
    for (const Case& k : cases) {
        const QIcon icon = k.picture(k.value);
        EXPECT_EQ(icon.isNull(), k.index < 0) << k.what;
        if (k.index >= 0) EXPECT_EQ(ImageOf(icon), Small(k.index)) << k.what;
    }
}

TEST(ImageLists, CarsRatingsAndReviewsListsDrawTheirFlags) {
    TDM dm;
    TFrameCars cars;
    TFrameCarRequirements kinds;
    TFrameRating ratings;
    TFrameReview reviews;
    auto column = [](ListFrame& f, const char* field) -> const GridColumn* {
        for (const GridColumn& c : f.model->columns())
            if (c.field == field) return &c;
        return nullptr;
    };
    struct Case {
        ListFrame* frame;
        const char* field;
        db::Value value;
        int index;
    };
    const Case cases[] = {
        {&cars, "IsJunk", db::Value(true), 13},       {&cars, "IsJunk", db::Value(false), -1},
        {&kinds, "isRangeValue", db::Value(true), 129}, {&kinds, "isRangeValue", db::Value(false), -1},
        {&ratings, "isEnabled", db::Value(true), 87},  {&ratings, "isVisibleToDriver", db::Value(true), 87},
        {&ratings, "isVisibleToDriver", db::Value(false), -1},
        {&reviews, "ReviewType", db::Value(1), 109},   {&reviews, "ReviewType", db::Value(0), 110},
    };
    for (const Case& k : cases) {
        const GridColumn* c = column(*k.frame, k.field);
        ASSERT_NE(c, nullptr) << k.field;
        ASSERT_TRUE(bool(c->picture)) << k.field;
        const QIcon icon = c->picture(k.value);
        EXPECT_EQ(icon.isNull(), k.index < 0) << k.field << " " << k.value.asInt();
        if (k.index >= 0) EXPECT_EQ(ImageOf(icon), Small(k.index)) << k.field;
    }
}

TEST(ImageLists, ThePictureChoiceOffersEveryPictureByItsNumber) {
    TDM dm;
    TFormAddProfileStructure d;
    auto* box = qobject_cast<QComboBox*>(d.control("ImageBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), ImageList1().Count());
    EXPECT_EQ(box->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(box->itemText(box->count() - 1), QString::number(ImageList1().Count()));
    EXPECT_TRUE(d.imageId().isNull()) << "no choice at first";

    d.setImageId(db::Value(25));
    EXPECT_EQ(box->currentText(), QStringLiteral("25"));
    EXPECT_EQ(d.imageId().asInt(), 25);
    EXPECT_EQ(ImageOf(box->itemIcon(box->currentIndex())), Small(25));
    d.setImageId(db::Value());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(d.imageId().isNull());

    // An item is drawn as its picture, then two pixels on, its number.
    const QModelIndex item = box->model()->index(88, 0);  // "89"
    QImage img(120, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, 120, 20);
        o.palette = box->palette();
        o.fontMetrics = box->fontMetrics();
        o.state = QStyle::State_Enabled;
        box->itemDelegate()->paint(&p, o, item);
    }
    QImage expected(16, 16, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawPixmap(0, 0, ImageList1().Picture(89));
    }
    EXPECT_EQ(img.copy(0, 2, 16, 16), expected);
    auto ink = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (QColor(img.pixel(x, y)).lightness() < 160) return true;
        return false;
    };
    EXPECT_FALSE(ink(16, 18)) << "two blank pixels after the picture";
    EXPECT_TRUE(ink(18, 40)) << "then the number";
}

}  // namespace
}  // namespace dorvik::desktop::test
