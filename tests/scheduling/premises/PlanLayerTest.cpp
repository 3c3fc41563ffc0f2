#include "PremisesFixture.h"

#include "core/db/Query.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"

#include <QFile>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Room 101 is a 100 × 50 rectangle inside a group moved by (200, 100); room 102 a rounded
// rectangle; a circle, an ellipse, a polygon and a path; the date text; icon templates in "Icons".
const char* const FloorSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400"
 viewBox="0 0 600 400">
  <g id="wing" transform="translate(200,100)">
    <rect id="cab-101" x="10" y="20" width="100" height="50" fill="#ffffff"/>
    <g id="cab-12_А" transform="scale(2)">
      <rect x="0" y="50" width="10" height="10"/>
      <rect x="20" y="50" width="10" height="10" style="stroke:black;fill:#00ff00"/>
    </g>
  </g>
  <rect id="cab-102" x="0" y="0" width="40" height="40" rx="10"/>
  <circle id="round" cx="50" cy="300" r="20"/>
  <ellipse id="oval" cx="150" cy="300" rx="30" ry="10"/>
  <polygon id="tri" points="300,300 340,300 300,340"/>
  <path id="free" d="M 400 300 L 450 300 L 450 320 Z"/>
  <text id="DateText" x="10" y="390"><tspan>01.01.2000</tspan></text>
  <g id="Icons" transform="translate(500,0)">
    <g><title>Мужчина</title><rect x="0" y="0" width="10" height="20"/></g>
    <rect x="20" y="0" width="10" height="20"><title>Прием у врача</title></rect>
  </g>
</svg>)svg";

class PlanLayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Doc.LoadText(FloorSvg)); }
    TPlanDocument Doc;
};

} // namespace

TEST_F(PlanLayerTest, FindsElementsByIdAndTitle)
{
    EXPECT_EQ(Doc.FindById(QStringLiteral("cab-101")).tagName(), QStringLiteral("rect"));
    EXPECT_TRUE(Doc.FindById(QStringLiteral("cab-999")).isNull());
    EXPECT_EQ(Doc.FindByTitle(QStringLiteral("Мужчина")).tagName(), QStringLiteral("g"));
    EXPECT_EQ(Doc.FindByTitle(QStringLiteral("Прием у врача")).tagName(), QStringLiteral("rect"));
    EXPECT_TRUE(Doc.FindByTitle(QStringLiteral("мужчина")).isNull());
}

// The identifier an element is bound by (CAB_FLEX_ID): the id when it is a number, else the number
// it ends with; an element whose id is the number itself comes before one that ends with it.
TEST_F(PlanLayerTest, ElementsAreFoundByTheirIdentifier)
{
    const std::pair<const char*, double> ids[] = {
        {"7", 7}, {"rect123", 123}, {"cab-101", 101}, {"cab-12_А", 0}, {"wing", 0}, {"", 0}};
    for (const auto& [id, number] : ids)
        EXPECT_EQ(FlexIdOfElement(QString::fromUtf8(id)), number) << id;
    TPlanDocument doc;
    ASSERT_TRUE(doc.LoadText(R"svg(<svg xmlns="http://www.w3.org/2000/svg">
  <rect id="path40" x="0" y="0" width="5" height="5"><title>Холл</title></rect>
  <rect id="40" x="10" y="0" width="5" height="5"/>
  <rect id="rect41" x="20" y="0" width="5" height="5"/>
</svg>)svg"));
    EXPECT_EQ(doc.IdOfFlexId(40), QStringLiteral("40"));
    EXPECT_EQ(doc.IdOfFlexId(41), QStringLiteral("rect41"));
    EXPECT_TRUE(doc.IdOfFlexId(42).isEmpty());
    EXPECT_TRUE(doc.IdOfFlexId(0).isEmpty());
    EXPECT_EQ(doc.NameOf(QStringLiteral("path40")), QStringLiteral("Холл"));
    EXPECT_EQ(doc.NameOf(QStringLiteral("rect41")), QStringLiteral("rect41"));
}

TEST_F(PlanLayerTest, BoundsAndOutlinesInDocumentSpace)
{
    EXPECT_EQ(Doc.Bounds(QStringLiteral("cab-101")), QRectF(210, 120, 100, 50));
    // A group is the union of its members, under both transforms.
    EXPECT_EQ(Doc.Bounds(QStringLiteral("cab-12_А")), QRectF(200, 200, 60, 20));
    EXPECT_FALSE(Doc.Outline(Doc.FindById(QStringLiteral("cab-12_А")))
                     .contains(QPointF(230, 210))); // between the members
    struct TCase
    {
        const char* Id;
        QPointF Inside, Outside;
    };
    const TCase cases[] = {
        {"cab-102", {20, 20}, {1, 1}},    // a rounded corner is outside
        {"round", {50, 300}, {65, 315}},  // inside the bounds, outside the circle
        {"oval", {170, 300}, {175, 308}}, //
        {"tri", {305, 305}, {335, 335}},  // the far half of the bounding square
        {"free", {420, 310}, {460, 310}}, // a path: its bounds
    };
    for (const TCase& c : cases) {
        const QPainterPath outline = Doc.Outline(Doc.FindById(QString::fromUtf8(c.Id)));
        EXPECT_TRUE(outline.contains(c.Inside)) << c.Id;
        EXPECT_FALSE(outline.contains(c.Outside)) << c.Id;
    }
    EXPECT_EQ(Doc.Bounds(QStringLiteral("free")), QRectF(400, 300, 50, 20));
    EXPECT_EQ(Doc.IdAt(QPointF(215, 125)), QStringLiteral("cab-101"));
    EXPECT_TRUE(Doc.IdAt(QPointF(5, 395)).isEmpty());
    // Only elements with an identifier or a code are taken: not the wing around room 101, nor an
    // icon; the hall plan's "cab-" + code is.
    EXPECT_EQ(Doc.IdAt(QPointF(205, 205)), QStringLiteral("cab-12_А"));
    EXPECT_EQ(RoomCodeOfElement(QStringLiteral("cab-12_А")), QStringLiteral("12 А"));
    EXPECT_EQ(RoomElementId(QStringLiteral("12 А")), QStringLiteral("cab-12_А"));
    Doc.AddFlexIcon(QStringLiteral("cab-102"), QStringLiteral("Мужчина"), 1001, 0, 0);
    EXPECT_TRUE(Doc.IdAt(QPointF(2, 2)).isEmpty());
}

TEST_F(PlanLayerTest, FillAndDateTextChangeTheDocument)
{
    Doc.SetFill(QStringLiteral("cab-101"), QColor(255, 0, 0));
    EXPECT_EQ(Doc.FindById(QStringLiteral("cab-101")).attribute(QStringLiteral("fill")),
              QStringLiteral("#ff0000"));
    // A group's shapes take the fill too, over their own style.
    Doc.SetFill(QStringLiteral("cab-12_А"), QColor(0, 0, 255));
    const QDomElement styled =
        Doc.FindById(QStringLiteral("cab-12_А")).firstChildElement().nextSiblingElement();
    EXPECT_EQ(styled.attribute(QStringLiteral("style")),
              QStringLiteral("stroke:black;fill:#0000ff"));
    EXPECT_TRUE(Doc.SetText(QStringLiteral("DateText"), QStringLiteral("14.12.2026")));
    EXPECT_EQ(Doc.FindById(QStringLiteral("DateText")).text(), QStringLiteral("14.12.2026"));
    EXPECT_FALSE(Doc.SetText(QStringLiteral("cab-101"), QStringLiteral("x")));
    Doc.Redraw();
    EXPECT_TRUE(Doc.Renderer()->isValid());
}

TEST_F(PlanLayerTest, IconsArePlacedOnTheRoomByColumnAndRow)
{
    // Column 1, row 1: 15 right of and 35 below the room's corner.
    const TFlexIcon& first =
        Doc.AddFlexIcon(QStringLiteral("cab-101"), QStringLiteral("Мужчина"), 1001, 1, 1);
    ASSERT_FALSE(first.Element.isNull());
    EXPECT_EQ(Doc.Bounds(first.Element), QRectF(225, 155, 10, 20));
    // Column -1 on a 100-unit room: 15 inside its right edge; row -1: 35 above its bottom.
    const TFlexIcon& second =
        Doc.AddFlexIcon(QStringLiteral("cab-101"), QStringLiteral("Прием у врача"), 1002, -1, -1);
    EXPECT_EQ(Doc.Bounds(second.Element).topLeft(), QPointF(295, 135));
    // A second icon of one visit is the first, unchanged.
    const TFlexIcon& again =
        Doc.AddFlexIcon(QStringLiteral("cab-12_А"), QStringLiteral("Мужчина"), 1001, 5, 5);
    EXPECT_EQ(again.RoomId, QStringLiteral("cab-101"));
    EXPECT_EQ(Doc.FlexIcons().size(), 2);
    // A missing template: an icon without a picture.
    EXPECT_TRUE(Doc.AddFlexIcon(QStringLiteral("cab-101"), QStringLiteral("Нет такого"), 1003, 0, 0)
                    .Element.isNull());
    EXPECT_THROW(Doc.AddFlexIcon(QStringLiteral("cab-999"), QStringLiteral("Мужчина"), 1004, 0, 0),
                 std::runtime_error);
    const int elements = Doc.Ids().size();
    EXPECT_TRUE(Doc.FreeFlexIcon(1002));
    EXPECT_FALSE(Doc.FreeFlexIcon(1002));
    EXPECT_EQ(Doc.Ids().size(), elements - 1);
    Doc.ClearFlexIcons();
    EXPECT_TRUE(Doc.FlexIcons().isEmpty());
    EXPECT_FALSE(Doc.Ids().contains(QStringLiteral("icon-1001")));
}

// An icon goes into the group its visit type names (by id or by the editor's label) when the
// plan has it, else beside its template.
TEST_F(PlanLayerTest, IconsGoOnTheirTypesLayer)
{
    TPlanDocument doc;
    ASSERT_TRUE(doc.LoadText(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
 xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">
  <rect id="5" x="0" y="0" width="100" height="100"/>
  <g id="layer2" inkscape:label="Гости"/>
  <g id="Icons"><rect x="0" y="0" width="5" height="5"><title>Мужчина</title></rect></g>
</svg>)svg"));
    const TFlexIcon& labelled =
        doc.AddFlexIcon(QStringLiteral("5"), QStringLiteral("Мужчина"), 1, 0, 0, QStringLiteral("Гости"));
    EXPECT_EQ(labelled.Element.parentNode().toElement().attribute(QStringLiteral("id")),
              QStringLiteral("layer2"));
    const TFlexIcon& missing =
        doc.AddFlexIcon(QStringLiteral("5"), QStringLiteral("Мужчина"), 2, 1, 0, QStringLiteral("Нет слоя"));
    EXPECT_EQ(missing.Element.parentNode().toElement().attribute(QStringLiteral("id")),
              QStringLiteral("Icons"));
}

TEST(PlanFileSafetyTest, EntitiesAreRefusedAndOutsideImagesDropped)
{
    QTemporaryDir plans;
    {
        QFile inside(plans.filePath("room.png"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("x");
    }
    TPlanDocument doc;
    EXPECT_FALSE(doc.LoadText(R"svg(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM
"file:///etc/passwd">]><svg xmlns="http://www.w3.org/2000/svg"><text>&x;</text></svg>)svg"));
    EXPECT_TRUE(doc.IsEmpty());
    ASSERT_TRUE(doc.LoadText(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
 xmlns:xlink="http://www.w3.org/1999/xlink">
  <image id="in" href="room.png" width="5" height="5"/>
  <image id="up" href="../secret.png" width="5" height="5"/>
  <image id="abs" xlink:href="/etc/x.png" width="5" height="5"/>
  <image id="web" href="http://example.org/x.png" width="5" height="5"/>
</svg>)svg",
                             plans.path()));
    EXPECT_EQ(doc.Ids(), QStringList{"in"});
    EXPECT_FALSE(doc.LoadText("<html/>"));
}

TEST(SvgTransformTest, OperationsApplyRightToLeft)
{
    EXPECT_EQ(ParseSvgTransform(QStringLiteral("translate(10,20) scale(2)")).map(QPointF(1, 1)),
              QPointF(12, 22));
    EXPECT_EQ(ParseSvgTransform(QStringLiteral("matrix(1 0 0 1 5 6)")).map(QPointF(0, 0)),
              QPointF(5, 6));
    const QPointF r = ParseSvgTransform(QStringLiteral("rotate(90, 10, 10)")).map(QPointF(20, 10));
    EXPECT_NEAR(r.x(), 10, 1e-9);
    EXPECT_NEAR(r.y(), 20, 1e-9);
}

// --- the icon query ------------------------------------------------------------------------

class VisitIconsQueryTest : public TPremisesTest
{
protected:
    void AddVisit(int no, int vty, const QVariant& ps, const QVariant& pf, const QVariant& fs,
                  const QVariant& ff)
    {
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
             "VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF) values (:No, :Vty, 50, 10, :Ps, :Pf, :Fs, "
             ":Ff)",
             {{"No", no}, {"Vty", vty}, {"Ps", ps}, {"Pf", pf}, {"Fs", fs}, {"Ff", ff}});
    }
    QStringList Shown(bool booking, bool stay)
    {
        TQuery q(Db());
        PrepareVisitIconsQuery(q, Day, booking, stay, 10);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("VIS_NO")).AsString();
        return out;
    }
    const QDate Day{2026, 12, 14};
};

TEST_P(VisitIconsQueryTest, BookingsAndStaysOfTheDate)
{
    Exec("insert into PERSONS (PER_NO, PER_SEX) values (50, 'Ж')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE) values (105, '105')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE) values (100, '100')");
    const QVariant none;
    auto at = [this](int days, int hour = 0) {
        return QVariant(QDateTime(Day.addDays(days), QTime(hour, 0)));
    };
    AddVisit(1, 105, at(1), at(5), none, none);         // booking from the next day: shown
    AddVisit(2, 105, at(-2), at(3), at(-1), none);      // fact start set: a stay, not a booking
    AddVisit(3, 105, at(2), at(6), none, none);         // booking from the day after next
    AddVisit(4, 100, at(-10), at(-8), at(-10), at(-8)); // a stay long over
    AddVisit(5, 100, at(0, 9), none, none, none);       // a booking without an end
    EXPECT_EQ(Shown(true, false), (QStringList{"5", "1"}));
    EXPECT_EQ(Shown(false, true), QStringList{"2"});
    EXPECT_EQ(Shown(true, true), (QStringList{"5", "1", "2"}));
    // Neither box: every visit of the room.
    EXPECT_EQ(Shown(false, false).size(), 5);
    EXPECT_EQ(VisitIconName(QStringLiteral("Информация по заселению"), QStringLiteral("ж")),
              QStringLiteral("Женщина"));
    EXPECT_EQ(VisitIconName(QStringLiteral("Информация по заселению"), QStringLiteral("М")),
              QStringLiteral("Мужчина"));
    EXPECT_EQ(VisitIconName(QStringLiteral("Информация о заселении"), QStringLiteral("М")),
              QStringLiteral("Информация о заселении"));
}

KV_INSTANTIATE_ENGINES(VisitIconsQueryTest);
