// The program's picture lists: one picture per index, the indexes the lists draw, and the
// picture choice of the profile structure dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include "desktop/admin/ads.h"
#include "desktop/admin/rights.h"
#include "desktop/admin/tasks.h"
#include "desktop/admin/users.h"
#include "desktop/cars/car_dictionaries.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/dialogs/grid_patterns.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/web_requests.h"
#include "desktop/tariffs/tariff_screens.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// A null icon gives a null image, so a missing picture can be compared like any other. Otherwise
// the icon is rendered at 16 by 16, which makes two icons comparable pixel by pixel.
QImage ImageOf(const QIcon& icon) {
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}
// The expected side of most comparisons: the picture at this index of the small list, taken
// straight from the list and not through an icon.
QImage Small(int index) {
    return ImageList1().Picture(index).toImage();
}

TEST(ImageLists, EveryIndexHasAPictureAndTheNamedOnesDiffer) {
    for (const TImageList* list : {&ImageList1(), &ImageListZakazPlace(), &ImageListStars()}) {
        // An empty list would let the loop below pass without looking at anything, so the count is
        // checked first.
        ASSERT_GT(list->Count(), 0);
        for (int i = 0; i < list->Count(); ++i) {
            ASSERT_FALSE(list->Picture(i).isNull()) << i;
            EXPECT_EQ(list->Picture(i).size(), list->Size()) << i;
        }
        // One step before the first index and one past the last both give an empty picture, so a
        // wrong index draws nothing and is not moved to a neighbouring picture.
        EXPECT_TRUE(list->Picture(-1).isNull());
        EXPECT_TRUE(list->Picture(list->Count()).isNull());
        EXPECT_TRUE(list->Icon(list->Count()).isNull());
    }
    // The highest picture any screen names is in the list.
    EXPECT_GT(ImageList1().Count(), 129);
    // Indexes that carry a meaning on the screens. Two that looked alike could not be told apart
    // by the user, so they are compared pairwise.
    const int named[] = {13, 19, 25,  34,  35,  42,  43,  56,  87,  89,  91,
                         97, 99, 100, 101, 109, 110, 111, 113, 122, 123, 129};
    for (int a : named)
        for (int b : named)
            if (a < b) {
                // The condition a < b visits each pair once and leaves out comparing a picture
                // with itself: 22 indexes give 22 * 21 / 2 = 231 comparisons.
                EXPECT_NE(Small(a), Small(b)) << a << " and " << b;
            }
    // Stars: each more has more gold in it.
    auto gold = [](const QImage& img) {
        // Counts the pixels of exactly this gold. Blended edge pixels of another shade are left
        // out, so the numbers can be compared between pictures.
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == QColor(255, 200, 0))
                    ++n;
        return n;
    };
    EXPECT_EQ(gold(ImageListStars().Picture(0).toImage()), 0);
    // Starting from 0 makes picture 1 show at least some gold, and each later one must have
    // strictly more than the one before.
    int before = 0;
    for (int i = 1; i < ImageListStars().Count(); ++i) {
        const int g = gold(ImageListStars().Picture(i).toImage());
        EXPECT_GT(g, before) << i;
        before = g;
    }
}

TEST(ImageLists, DriversListsDrawTheirValuesWithTheirPictures) {
    // Each row names the drawing function, a value and the expected index. The functions are
    // called directly, so no drivers' window is needed.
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
        // The icon must be empty exactly when the row expects none, so both a missing picture and
        // a surplus one fail. The pixels are compared only where a picture is expected.
        EXPECT_EQ(icon.isNull(), k.index < 0) << k.what;
        if (k.index >= 0) {
            EXPECT_EQ(ImageOf(icon), Small(k.index)) << k.what;
        }
    }
}

TEST(ImageLists, CarsRatingsAndReviewsListsDrawTheirFlags) {
    // Declared before the frames, so it exists while they are built and is destroyed after them.
    TDM dm;
    TFrameCars cars;
    TFrameCarRequirements kinds;
    TFrameRating ratings;
    TFrameReview reviews;
    // Finds a column by its field name and returns a pointer into the model's own list, or null if
    // there is no such field. The pointer holds only as long as the frame keeps its columns.
    auto column = [](ListFrame& f, const char* field) -> const GridColumn* {
        for (const GridColumn& c : f.model->columns())
            if (c.field == field)
                return &c;
        return nullptr;
    };
    struct Case {
        ListFrame* frame;
        const char* field;
        db::Value value;
        int index;
    };
    // A false flag mostly draws nothing, but ReviewType is a choice between two kinds: 1 draws 109
    // and 0 draws 110.
    const Case cases[] = {
        {&cars, "IsJunk", db::Value(true), 13},
        {&cars, "IsJunk", db::Value(false), -1},
        {&kinds, "isRangeValue", db::Value(true), 129},
        {&kinds, "isRangeValue", db::Value(false), -1},
        {&ratings, "isEnabled", db::Value(true), 87},
        {&ratings, "isVisibleToDriver", db::Value(true), 87},
        {&ratings, "isVisibleToDriver", db::Value(false), -1},
        {&reviews, "ReviewType", db::Value(1), 109},
        {&reviews, "ReviewType", db::Value(0), 110},
    };
    for (const Case& k : cases) {
        const GridColumn* c = column(*k.frame, k.field);
        ASSERT_NE(c, nullptr) << k.field;
        // Checked before the call, because a column without a drawing function has nothing to
        // call. The test then stops with the field's name.
        ASSERT_TRUE(bool(c->picture)) << k.field;
        const QIcon icon = c->picture(k.value);
        EXPECT_EQ(icon.isNull(), k.index < 0) << k.field << " " << k.value.asInt();
        if (k.index >= 0) {
            EXPECT_EQ(ImageOf(icon), Small(k.index)) << k.field;
        }
    }
}

// Every flag and state column of the administration, phone, tariff and order reference lists
// draws the small list's picture at its index (or, where named, the order-state list's).
TEST(ImageLists, ReferenceListsDrawTheirColumnsWithTheNamedPictures) {
    TDM dm;
    TFrameUsers users;
    TFrameAds ads;
    TFrameTasks tasks;
    TFramePhoneList phones;
    TFrameWEB web;
    TFrameRates rates;
    TFrameDriverTaksaGroup driverTariffs;
    TFrameTransportType types;
    TFrameTypeAnalogs analogs(false);
    TFrameTypeCircles circles;
    TFrameTypeTaksaGroups typeTariffs;
    TFrameLPSrc taxiServices;
    TFrameZembaExchange exchanges;
    TFrameExchange journal;
    TFrameZembaQueue queue;
    TFrameZakazExitType exitTypes;
    TFrameOrderSrc sources;
    const TImageList* small = &ImageList1();
    const TImageList* states = &ImageListZakazPlace();
    // The list is part of each row because one index means different pictures in different lists:
    // isPredvZakaz draws picture 15 of the order-state list and not number 15 of the small one.
    struct Case {
        ListFrame* frame;
        const char* field;
        db::Value value;
        int index;  // -1: no picture
        const TImageList* list;
    };
    // A null is kept apart from false: it stands for a field with no value at all, such as a
    // request without an order.
    const db::Value yes(true), no(false), none;
    // The rows cover more than plain flags. In TC_image_index the value is itself the index, so
    // 122 draws picture 122. WEBState has a picture for each value listed, with 1 and 12 sharing
    // 86. A PhoneType of 3, beyond the three drawn kinds, gives none.
    const Case cases[] = {
        {&users, "working", db::Value(1), 19, small},
        {&users, "working", db::Value(0), 13, small},
        {&ads, "AdsType", db::Value(0), 89, small},
        {&ads, "AdsType", db::Value(1), 122, small},
        {&ads, "AdsType", db::Value(2), 123, small},
        {tasks.tasks, "isEnabled", yes, 25, small},
        {tasks.tasks, "isEnabled", no, -1, small},
        {tasks.tasks, "isDefault", yes, 87, small},
        {tasks.tasks, "isDefault", no, -1, small},
        {tasks.history, "isOk", yes, 25, small},
        {tasks.history, "isOk", no, 34, small},
        {&phones, "isBlackList", yes, 56, small},
        {&phones, "isBlackList", no, -1, small},
        {&phones, "PhoneType", db::Value(0), 97, small},
        {&phones, "PhoneType", db::Value(1), 100, small},
        {&phones, "PhoneType", db::Value(2), 101, small},
        {&phones, "PhoneType", db::Value(3), -1, small},
        {&phones, "isMainDriver", yes, 87, small},
        {&phones, "isMainDriver", no, -1, small},
        {&web, "WEBState", db::Value(2), 91, small},
        {&web, "WEBState", db::Value(3), 96, small},
        {&web, "WEBState", db::Value(4), 34, small},
        {&web, "WEBState", db::Value(5), 87, small},
        {&web, "WEBState", db::Value(6), 78, small},
        {&web, "WEBState", db::Value(7), 25, small},
        {&web, "WEBState", db::Value(8), 35, small},
        {&web, "WEBState", db::Value(kWebStateRecycleBin), 77, small},
        {&web, "WEBState", db::Value(10), 87, small},
        {&web, "WEBState", db::Value(11), 56, small},
        {&web, "WEBState", db::Value(1), 86, small},
        {&web, "WEBState", db::Value(12), 86, small},
        {&web, "Zakaz", db::Value(512), 12, small},
        {&web, "Zakaz", none, -1, small},
        {&web, "isPredvZakaz", yes, 15, states},
        {&web, "isPredvZakaz", no, -1, small},
        {&web, "isClosed", yes, 35, small},
        {&web, "isClosed", no, -1, small},
        {&web, "isReject", yes, 34, small},
        {&web, "isRefusing", yes, 34, small},
        {&web, "isRefusing", no, -1, small},
        {&rates, "IsEnabled", yes, 25, small},
        {&rates, "IsEnabled", no, 13, small},
        {&driverTariffs, "IsEnabled", yes, 25, small},
        {&driverTariffs, "IsEnabled", no, 13, small},
        {&types, "isEnabled", yes, 25, small},
        {&types, "isEnabled", no, 35, small},
        {&types, "isDefault", yes, 87, small},
        {&types, "isDefault", no, -1, small},
        {&types, "TC_image_index", db::Value(122), 122, small},
        {&types, "TC_image_index", none, -1, small},
        {&analogs, "isDefault", yes, 87, small},
        {&analogs, "TC_image_index", db::Value(7), 7, small},
        {&circles, "JRepeateNotify", yes, 87, small},
        {&circles, "JCheckZakazType", yes, 87, small},
        {&circles, "JCheckZakazType", no, -1, small},
        {&typeTariffs, "isEnabled", yes, 25, small},
        {&typeTariffs, "isEnabled", no, -1, small},
        {&taxiServices, "isEnabled", yes, 25, small},
        {&taxiServices, "isEnabled", no, -1, small},
        {&exchanges, "isEnabled", yes, 25, small},
        {&exchanges, "toSend", yes, 25, small},
        {&exchanges, "toSend", no, -1, small},
        {&journal, "UniKey", db::Value(40), 13, small},
        {&journal, "UniKey", none, -1, small},
        {&queue, "isPredv", yes, 99, small},
        {&queue, "isPredv", no, -1, small},
        {&exitTypes, "IsError", yes, 110, small},
        {&exitTypes, "IsError", no, 109, small},
        {&sources, "IsEnabled", yes, 25, small},
        {&sources, "IsEnabled", no, -1, small},
    };
    for (const Case& k : cases) {
        // Frame, field and value are joined into one text, for example ending in "PhoneType = 3",
        // so that a failure in this long table points to its row.
        const std::string what =
            k.frame->objectName().toStdString() + "." + k.field + " = " + k.value.asText();
        const GridColumn* c = nullptr;
        // The loop does not stop at the first match, so if a field had two columns the last one
        // would be checked.
        for (const GridColumn& g : k.frame->model->columns())
            if (g.field == k.field)
                c = &g;
        ASSERT_NE(c, nullptr) << what;
        ASSERT_TRUE(bool(c->picture)) << what;
        const QIcon icon = c->picture(k.value);
        EXPECT_EQ(icon.isNull(), k.index < 0) << what;
        if (k.index >= 0) {
            // The picture is taken from the row's own list, while the helper Small would look in
            // the small list alone.
            EXPECT_EQ(ImageOf(icon), k.list->Picture(k.index).toImage()) << what;
        }
    }
}

// Outside the grids: the taxi service's linked sources and tariffs, and the order type's icon
// choice, one item per picture captioned with its index.
TEST(ImageLists, TaxiServiceLinksAndTheTypeIconChoiceShowTheSmallList) {
    TDM dm;
    TFormAddLPSrc service;
    // The first argument chooses one of the three lists and the last one tells whether the entry
    // is on. Both states are put into list 0, to see the picture come and go with it.
    service.addItem(0, 1, QStringLiteral("Телефон"), true);
    service.addItem(0, 2, QStringLiteral("Сайт"), false);
    service.addItem(1, 3, QStringLiteral("Город"), true);
    service.addItem(2, 4, QStringLiteral("Центр"), true);
    EXPECT_EQ(ImageOf(service.lists_[0]->item(0)->icon()), Small(25));
    EXPECT_TRUE(service.lists_[0]->item(1)->icon().isNull()) << "a source that is off";
    EXPECT_EQ(ImageOf(service.lists_[1]->item(0)->icon()), Small(25));
    // This entry is on as well, so the missing picture comes from the list it is in and not from
    // its state.
    EXPECT_TRUE(service.lists_[2]->item(0)->icon().isNull()) << "regions have no picture";

    TFormAddTransportType type;
    auto* icons = qobject_cast<QComboBox*>(type.control("TC_image_index"));
    ASSERT_NE(icons, nullptr);
    // One item per picture means that an item's position is the picture's index, and the caption
    // is the same number: item 122 reads "122".
    ASSERT_EQ(icons->count(), ImageList1().Count());
    EXPECT_EQ(icons->itemText(122), QStringLiteral("122"));
    EXPECT_EQ(ImageOf(icons->itemIcon(122)), Small(122));
    // Setting 89 moves the box to that item, and reading the field back gives 89 again, so the
    // number passes through without a shift.
    type.setValue("TC_image_index", db::Value(89));
    EXPECT_EQ(icons->currentText(), QStringLiteral("89"));
    EXPECT_EQ(type.value("TC_image_index").asInt(), 89);
}

// The layout editor marks each visible column with picture 25 and a hidden one with none.
class LayoutEditorPictures : public DesktopTest {};

TEST_P(LayoutEditorPictures, VisibleColumnsCarryTheTick) {
    connectAsAdministrator();
    TFormGridPatterns f;
    // The editor is filled for the order states list with an empty recordset.
    f.Prepare(QStringLiteral("FrameZakazPlace"), QStringLiteral("Статусы заказов"), db::Recordset());
    // At least two lines are needed, because the second one is switched off and on at the end.
    ASSERT_GT(f.Columns->topLevelItemCount(), 1);
    // line follows the rows of the tree, while the loop goes through the records. A deleted record
    // has no row, so it is skipped before line moves on; otherwise the icons would be read from
    // the wrong rows.
    int line = 0, hidden = 0;
    for (const TFieldRecord& r : f.records) {
        if (r.deleted)
            continue;
        const QIcon icon = f.Columns->topLevelItem(line++)->icon(0);
        if (r.shown().visible)
            EXPECT_EQ(ImageOf(icon), Small(25)) << r.field.toStdString();
        else
            EXPECT_TRUE(icon.isNull()) << r.field.toStdString();
        hidden += r.shown().visible ? 0 : 1;
    }
    // All rows of the tree have been matched with a record, so none was left unchecked.
    EXPECT_EQ(line, f.Columns->topLevelItemCount());
    EXPECT_GT(hidden, 0) << "the demo layout hides a column";
    // The Visible box acts on the current line, so the line is chosen before the box is switched.
    // The icon has to follow at once, without saving.
    f.Columns->setCurrentItem(f.Columns->topLevelItem(1));
    f.Visible->setChecked(false);
    EXPECT_TRUE(f.Columns->topLevelItem(1)->icon(0).isNull());
    f.Visible->setChecked(true);
    EXPECT_EQ(ImageOf(f.Columns->topLevelItem(1)->icon(0)), Small(25));
}

// The layout editor test needs a connection, so it runs once per backend; the plain tests in this
// namespace run once.
INSTANTIATE_TEST_SUITE_P(Backends, LayoutEditorPictures, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

TEST(ImageLists, ThePictureChoiceOffersEveryPictureByItsNumber) {
    TDM dm;
    TFormAddProfileStructure d;
    auto* box = qobject_cast<QComboBox*>(d.control("ImageBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), ImageList1().Count());
    // Captions start at 1 here, unlike the transport type's choice, which starts at 0. Number n is
    // therefore at position n - 1: 25 is item 24.
    EXPECT_EQ(box->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(box->itemText(box->count() - 1), QString::number(ImageList1().Count()));
    EXPECT_TRUE(d.imageId().isNull()) << "no choice at first";

    d.setImageId(db::Value(25));
    EXPECT_EQ(box->currentText(), QStringLiteral("25"));
    EXPECT_EQ(d.imageId().asInt(), 25);
    // The picture goes by the caption and not by the position: the item that reads 25 shows
    // picture 25.
    EXPECT_EQ(ImageOf(box->itemIcon(box->currentIndex())), Small(25));
    // A null id clears the choice: the box stands on no item, and reading the id gives null again
    // and not 0.
    d.setImageId(db::Value());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(d.imageId().isNull());

    // An item is drawn as its picture, then two pixels on, its number.
    const QModelIndex item = box->model()->index(88, 0);  // "89"
    // The item is painted into a plain image by the box's own delegate, so its look can be checked
    // without opening the list.
    QImage img(120, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // The option is filled by hand with what a view would supply: the rectangle to draw in,
        // colours, font measures and the enabled state.
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, 120, 20);
        o.palette = box->palette();
        o.fontMetrics = box->fontMetrics();
        o.state = QStyle::State_Enabled;
        box->itemDelegate()->paint(&p, o, item);
    }
    // Painted on white like the item itself, so transparent parts of the picture end up the same
    // in both images. The painter's block closes before the pixels are compared.
    QImage expected(16, 16, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawPixmap(0, 0, ImageList1().Picture(89));
    }
    // The picture is 16 high in a row of 20, so it is centred at (20 - 16) / 2 = 2 pixels from the
    // top and starts at the left edge.
    EXPECT_EQ(img.copy(0, 2, 16, 16), expected);
    // Tells whether a pixel darker than lightness 160 lies in the columns from x0 up to but not
    // including x1, over the full height. The limit also catches text softened at its edges.
    auto ink = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (QColor(img.pixel(x, y)).lightness() < 160)
                    return true;
        return false;
    };
    // Columns 16 and 17, right after the picture's last column 15, must stay blank; the number has
    // to begin somewhere in columns 18 to 39.
    EXPECT_FALSE(ink(16, 18)) << "two blank pixels after the picture";
    EXPECT_TRUE(ink(18, 40)) << "then the number";
}

}  // namespace
}  // namespace dorvik::desktop::test
