#pragma once

// Floor plans are SVG files drawn in any SVG editor. A room's shape (or group) is bound to the room
// by its identifier, the number the room keeps in CAB_FLEX_ID: the element's id when it is a whole
// number ("7"), else the number the id ends with ("room-7", "rect123" as editors name shapes);
// floors on the building view likewise. A text with the id "DateText" takes the chosen date; icon
// templates lie in the top-level group "Icons", each titled with its visit type's icon name, and
// icons go into the group (layer) their visit type names, when the plan has it. The plan is kept as its document (DOM), changed in memory (fills, the
// date text, icons) and drawn again; no plan file is ever written.
//
// Geometry is in the document's user units (one unit per pixel at 100 %).

#include <QDomDocument>
#include <QGraphicsView>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>

class QGraphicsPathItem;
class QGraphicsSvgItem;
class QSvgRenderer;
class QTimer;
class TPlanDocument;

// The identifier of an element id (see above); 0 when the id has none.
double FlexIdOfElement(const QString& id);
// The hall plan of the food service binds its tables and places by code instead: the id is
// "cab-" + the code, a blank written "_".
QString RoomElementId(const QString& code);
// The code of such an id; empty when the id is none.
QString RoomCodeOfElement(const QString& id);
// A transform attribute ("translate(10,20) scale(2)", "matrix(...)", "rotate(a[,cx,cy])").
QTransform ParseSvgTransform(const QString& text);

// A plan's visit icon: a copy of a template placed on a room.
struct TFlexIcon
{
    double VisNo = 0;
    QString RoomId;
    QDomElement Element; // null when the template was missing
    int Column = 0;
    int Row = 0;
};

class TPlanDocument
{
public:
    TPlanDocument();
    ~TPlanDocument();
    TPlanDocument(const TPlanDocument&) = delete;
    TPlanDocument& operator=(const TPlanDocument&) = delete;

    // Reads the file: a document with entity declarations is refused; images that are not
    // inside `folder` (or embedded) are dropped. False, with the plan left as it was, on failure.
    bool Load(const QString& fileName, const QString& folder);
    bool LoadText(const QByteArray& text, const QString& folder = QString());
    void Clear();
    bool IsEmpty() const { return FDom.documentElement().isNull(); }
    QString FileName() const { return FFileName; }

    QDomDocument& Dom() { return FDom; }
    QSvgRenderer* Renderer() const { return FRenderer.get(); }
    // Draws the document again after changes.
    void Redraw();

    // Elements by id, and by their <title> (the first one in document order).
    QDomElement FindById(const QString& id) const;
    QDomElement FindByTitle(const QString& title) const;
    // The ids of every element, in document order.
    QStringList Ids() const;
    // What an element is called: its <title>, else its editor's label, else its id.
    QString NameOf(const QString& id) const;
    // The id of the element with the identifier: the one whose id is the number itself, else the
    // first in document order whose id ends with it; empty when none (or for 0).
    QString IdOfFlexId(double flexId) const;
    // The id of the last drawn element with an identifier or a code whose outline holds the
    // document point (icons and their templates aside); empty when none.
    QString IdAt(const QPointF& point) const;

    // The element's transform to document space (its ancestors' and its own).
    QTransform ElementTransform(const QDomElement& element) const;
    // The outline in document space: rect (with rx/ry), ellipse, circle, polygon, polyline and
    // line by their geometry, a group as the union of its members, anything else its bounds.
    QPainterPath Outline(const QDomElement& element) const;
    QRectF Bounds(const QDomElement& element) const;
    QRectF Bounds(const QString& id) const { return Bounds(FindById(id)); }

    // The fill of the element (and of the shapes of a group) in the document.
    void SetFill(const QString& id, const QColor& colour);
    // Sets the text of a text element; false when there is none with that id.
    bool SetText(const QString& id, const QString& text);

    // --- visit icons (owned by the document) --------------------------------------------------
    // The icon of the visit when there is one (nothing changes then); else a copy of the template
    // titled `iconName`, put into the group whose id (or editor's label) is `layer` when the plan
    // has one, else beside its template in "Icons", and moved onto the room: column × 15 units
    // from the room's left edge (negative: back from the right edge), row × 35 from its top
    // (negative: up from the bottom). A missing template gives an icon without an element.
    // Throws std::runtime_error("Error icon create") when the room is missing.
    const TFlexIcon& AddFlexIcon(const QString& roomId, const QString& iconName, double visNo,
                                 int column, int row, const QString& layer = QString());
    const TFlexIcon* FindFlexIcon(double visNo) const;
    // Removes the icon and its element; false when there is none.
    bool FreeFlexIcon(double visNo);
    void ClearFlexIcons();
    const QList<TFlexIcon>& FlexIcons() const { return FIcons; }

    // The document point of a scene (item) point, and back: the renderer draws the view box into
    // its default size.
    QTransform DocToItem() const;

private:
    // The group of a layer name: by its id or its editor's label; null when none.
    QDomElement LayerElement(const QString& layer) const;
    QDomDocument FDom;
    std::unique_ptr<QSvgRenderer> FRenderer;
    QString FFileName;
    QList<TFlexIcon> FIcons;
};

// The plan shown on a graphics view: selection with a running hatched frame, zoom and pan.
class TPremisesPlan : public QGraphicsView
{
    Q_OBJECT
public:
    enum class TTool { Select, Zoom, Pan };
    explicit TPremisesPlan(QWidget* parent = nullptr);
    ~TPremisesPlan() override;

    TPlanDocument& Document() { return *FDoc; }
    bool Load(const QString& fileName, const QString& folder);
    // Shows the document again after it changed.
    void Redraw();

    // The selection: the element's outline framed by the hatch brush, its phase moved every
    // 100 ms; the width is 3 on the main plan and 2 on the small one.
    void SelectPlanObject(const QString& id);
    void DeselectPlanObject();
    QString SelectedId() const { return FSelected; }
    void SetFrameWidth(int width) { FFrameWidth = width; }

    void SetTool(TTool tool);
    TTool Tool() const { return FTool; }
    // Scale in percent; ZoomBy(5) and ZoomBy(-5) are the scale buttons.
    double ScalePercent() const;
    void ZoomBy(double percent);

Q_SIGNALS:
    // A left click in selection mode on an element with an id (the element is selected first).
    void ObjectClicked(const QString& id);
    void ObjectDoubleClicked(const QString& id);
    void Activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void FrameTick();
    QString IdAtView(const QPoint& pos) const;

    std::unique_ptr<TPlanDocument> FDoc;
    QGraphicsSvgItem* FItem = nullptr;
    QGraphicsPathItem* FFrame = nullptr;
    QTimer* FTimer;
    QString FSelected;
    int FPhase = 0;
    int FFrameWidth = 3;
    TTool FTool = TTool::Select;
};

// Why a stored plan or picture file of the plans folder cannot be shown: the not-found text of the
// file (of the folder and the name when PlanFilePath refuses the name) when there is none to read;
// else that the file is no plan (an .svg that does not draw, or any file but an .svg where
// `planOnly`) or no picture. Empty for an empty name and for a file that can be shown; a video is
// left to its player.
QString PlanFileProblem(const QString& folder, const QString& storedName, bool planOnly = false);

// The plan whose visit icons the room card removes when it deletes a visit (the premises
// window's main plan while the window lives), and the removal itself: false when there is no
// such plan or icon.
void SetIconPlan(TPremisesPlan* plan);
bool FreePlanIcon(double visNo);
