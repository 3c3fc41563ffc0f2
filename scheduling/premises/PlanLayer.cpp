/*
 * Keeps an SVG floor plan as a DOM tree, edits it in memory and shows it on a graphics view.
 * TPlanDocument changes the tree and holds the renderer; after a fill, text or icon change the
 * picture is stale until Redraw serialises the tree and loads it again. TPremisesPlan owns a
 * document, shares its renderer with the scene item, and turns a mouse position into document
 * units to find and frame an element. Lookups walk the current tree, while bounds measured by the
 * renderer follow the last Redraw. The closing functions remove a visit's icon from one registered
 * plan and check stored files.
 */
#include "scheduling/premises/PlanLayer.h"

#include "scheduling/premises/PremisesData.h"

#include "core/lib/Paths.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/LibWidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTimer>
#include <QtMath>

#include <stdexcept>

namespace {

// AddFlexIcon looks for templates under this group, and IdAt skips the whole group when it looks
// for premises.
const QString IconsGroupId = QStringLiteral("Icons");
constexpr double IconColumnStep = 15;
constexpr double IconRowStep = 35;

// "12px" gives 12. A missing attribute, or one with another unit such as "50%", fails the
// conversion and gives 0.
double Attr(const QDomElement& e, const char* name)
{
    return e.attribute(QLatin1String(name)).remove(QStringLiteral("px")).toDouble();
}

// Numbers are matched rather than split at separators, because SVG lets them run together:
// "10-5.5.5" gives 10, -5.5 and 0.5.
QList<double> Numbers(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    QList<double> out;
    for (auto it = number.globalMatch(text); it.hasNext();)
        out << it.next().captured().toDouble();
    return out;
}

QPolygonF Points(const QDomElement& e)
{
    const QList<double> n = Numbers(e.attribute(QStringLiteral("points")));
    QPolygonF poly;
    // Coordinates are taken in pairs, so an odd last number is dropped.
    for (int i = 0; i + 1 < n.size(); i += 2)
        poly << QPointF(n.at(i), n.at(i + 1));
    return poly;
}

// Every element below (and with) `root`, in document order.
void Walk(const QDomElement& root, const std::function<bool(const QDomElement&)>& visit)
{
    // False skips only the children of this element; its siblings are still visited. A search that
    // wants the first match must therefore also test at the top of its visitor whether it has
    // already found one.
    if (!visit(root))
        return;
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        Walk(c, visit);
}

// Only a direct child <title> counts, so a group does not take the title of one of its members.
QString TitleOf(const QDomElement& e)
{
    return e.firstChildElement(QStringLiteral("title")).text().trimmed();
}

// Elements that paint something themselves. Groups are left out, since SetFill reaches their
// members by walking down.
bool IsShape(const QString& tag)
{
    static const QStringList shapes = {"rect", "circle", "ellipse", "polygon", "polyline",
                                       "line", "path",   "text",    "use",     "image"};
    return shapes.contains(tag);
}

void SetStyleFill(QDomElement& e, const QString& value)
{
    // A fill in the style attribute overrides the fill attribute, so both are written when the
    // style has one. With #ff0000, "stroke:#000;fill:#fff" becomes "stroke:#000;fill:#ff0000". The
    // pattern wants a colon right after the word, which leaves "fill-opacity" alone.
    e.setAttribute(QStringLiteral("fill"), value);
    QString style = e.attribute(QStringLiteral("style"));
    if (style.contains(QStringLiteral("fill"))) {
        static const QRegularExpression fill(QStringLiteral(R"((^|;)\s*fill\s*:[^;]*)"));
        style.replace(fill, QStringLiteral("\\1fill:") + value);
        e.setAttribute(QStringLiteral("style"), style);
    }
}

} // namespace

QString RoomElementId(const QString& code)
{
    // The code is trimmed before its blanks are replaced: " A 12 " gives "cab-A_12".
    QString c = code.trimmed();
    c.replace(u' ', u'_');
    return QStringLiteral("cab-") + c;
}

QString RoomCodeOfElement(const QString& id)
{
    if (!id.startsWith(QStringLiteral("cab-")))
        return QString();
    return id.mid(4).replace(u'_', u' ');
}

double FlexIdOfElement(const QString& id)
{
    // At most 12 digits are taken, counted from the end of the id, and a double holds such a
    // number exactly. An id ending in a lone 0 gives the same result as one without a number.
    static const QRegularExpression trailing(QStringLiteral(R"((\d{1,12})$)"));
    const QRegularExpressionMatch m = trailing.match(id);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

QTransform ParseSvgTransform(const QString& text)
{
    static const QRegularExpression op(QStringLiteral(R"((\w+)\s*\(([^)]*)\))"));
    QTransform result;
    for (auto it = op.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1);
        const QList<double> a = Numbers(m.captured(2));
        QTransform t;
        if (name == QLatin1String("translate") && !a.isEmpty())
            t.translate(a.at(0), a.value(1, 0));
        else if (name == QLatin1String("scale") && !a.isEmpty())
            t.scale(a.at(0), a.value(1, a.at(0)));
        else if (name == QLatin1String("rotate") && !a.isEmpty()) {
            // QTransform puts each new step before the earlier ones, so a point is first moved by
            // minus the centre, then turned, then moved back. Without a centre in the text both
            // moves are zero and the turn is about the origin.
            t.translate(a.value(1, 0), a.value(2, 0));
            t.rotate(a.at(0));
            t.translate(-a.value(1, 0), -a.value(2, 0));
        } else if (name == QLatin1String("matrix") && a.size() == 6)
            t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        else if (name == QLatin1String("skewX") && !a.isEmpty())
            t.shear(qTan(qDegreesToRadians(a.at(0))), 0);
        else if (name == QLatin1String("skewY") && !a.isEmpty())
            t.shear(0, qTan(qDegreesToRadians(a.at(0))));
        // SVG applies the leftmost operation last.
        result = t * result;
    }
    // For "translate(10,20) scale(2)" the point (1,1) is scaled to (2,2) and then moved to
    // (12,22). Unknown operations, and a matrix without six numbers, count as identity.
    return result;
}

// --- the document ---------------------------------------------------------------------------

TPlanDocument::TPlanDocument() = default;
TPlanDocument::~TPlanDocument() = default;

bool TPlanDocument::Load(const QString& fileName, const QString& folder)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!LoadText(file.readAll(), folder))
        return false;
    // LoadText forgets the file name, so it is stored only after that call has succeeded.
    FFileName = fileName;
    return true;
}

bool TPlanDocument::LoadText(const QByteArray& text, const QString& folder)
{
    // Entities could pull in other files or blow up in size: a plan has no need of them.
    if (text.contains("<!ENTITY") || text.contains("<!DOCTYPE"))
        return false;
    // Parsing goes into a local document, and the members are replaced only after the checks below
    // have passed. That is what leaves the old plan in place on failure.
    QDomDocument dom;
    if (!dom.setContent(text))
        return false;
    if (dom.documentElement().tagName() != QLatin1String("svg"))
        return false;
    // Pictures are taken only from inside the plans folder, or embedded.
    QList<QDomElement> dropped;
    // Without a folder the root stays empty, and then only embedded pictures are kept.
    const QString root = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
    Walk(dom.documentElement(), [&](const QDomElement& e) {
        if (e.tagName() != QLatin1String("image"))
            return true;
        QString href = e.attribute(QStringLiteral("href"));
        if (href.isEmpty())
            href = e.attribute(QStringLiteral("xlink:href"));
        if (href.startsWith(QStringLiteral("data:")))
            return true;
        // An absolute path, or one with a colon (a URL scheme or a drive letter), yields an empty
        // path and so is dropped. The rest is resolved against the plans folder and cleaned of
        // ".." before the check that it lies inside.
        const QString path = root.isEmpty() || QDir::isAbsolutePath(href) || href.contains(u':')
                                 ? QString()
                                 : QDir::cleanPath(root + u'/' + href);
        if (path.isEmpty() || !QFileInfo::exists(path) || !PathInsideFolders(path, {root}))
            dropped << e;
        return true;
    });
    // Removal waits until the walk is over: a removed node loses its link to the next sibling,
    // which would end the walk of that level early.
    for (QDomElement& e : dropped)
        e.parentNode().removeChild(e);
    // The icons hold elements of the previous tree, so they go together with it.
    FIcons.clear();
    FDom = dom;
    FFileName.clear();
    // The result of the renderer is not part of the return value: a file can load here and still
    // not draw, which PlanFileProblem checks separately through isValid.
    Redraw();
    return true;
}

void TPlanDocument::Clear()
{
    FIcons.clear();
    FDom = QDomDocument();
    FRenderer.reset();
    FFileName.clear();
}

void TPlanDocument::Redraw()
{
    // The same renderer object is reloaded as long as it exists, because the scene item of the
    // view draws through a pointer to it.
    if (!FRenderer)
        FRenderer = std::make_unique<QSvgRenderer>();
    FRenderer->load(FDom.toByteArray());
}

QDomElement TPlanDocument::FindById(const QString& id) const
{
    QDomElement found;
    if (id.isEmpty() || IsEmpty())
        return found;
    Walk(FDom.documentElement(), [&](const QDomElement& e) {
        // This stops the walk in the siblings and later branches once the element is found; the
        // return below only keeps it from going deeper.
        if (!found.isNull())
            return false;
        if (e.attribute(QStringLiteral("id")) == id)
            found = e;
        return found.isNull();
    });
    return found;
}

QDomElement TPlanDocument::FindByTitle(const QString& title) const
{
    QDomElement found;
    if (IsEmpty())
        return found;
    Walk(FDom.documentElement(), [&](const QDomElement& e) {
        if (!found.isNull())
            return false;
        // The walk meets a group before its members, so a group wins over a member with the same
        // title.
        if (e.tagName() != QLatin1String("title") && TitleOf(e) == title)
            found = e;
        return found.isNull();
    });
    return found;
}

QStringList TPlanDocument::Ids() const
{
    QStringList ids;
    if (!IsEmpty())
        Walk(FDom.documentElement(), [&](const QDomElement& e) {
            if (e.hasAttribute(QStringLiteral("id")))
                ids << e.attribute(QStringLiteral("id"));
            return true;
        });
    return ids;
}

QString TPlanDocument::NameOf(const QString& id) const
{
    const QDomElement e = FindById(id);
    if (e.isNull())
        return id;
    const QString title = TitleOf(e);
    if (!title.isEmpty())
        return title;
    const QString label = e.attribute(QStringLiteral("inkscape:label"));
    return label.isEmpty() ? id : label;
}

QString TPlanDocument::IdOfFlexId(double flexId) const
{
    if (flexId == 0 || IsEmpty())
        return QString();
    // The exact id is tried over the whole plan first, so for 7 an element "7" wins even over a
    // "room-7" drawn before it. The second walk compares the whole trailing number, so "room-17"
    // does not match 7.
    const QString exact = QString::number(qint64(flexId));
    if (!FindById(exact).isNull())
        return exact;
    QString found;
    Walk(FDom.documentElement(), [&](const QDomElement& e) {
        const QString id = e.attribute(QStringLiteral("id"));
        if (found.isEmpty() && !id.isEmpty() && FlexIdOfElement(id) == flexId)
            found = id;
        return found.isEmpty();
    });
    return found;
}

QString TPlanDocument::IdAt(const QPointF& point) const
{
    QString hit;
    if (IsEmpty())
        return hit;
    Walk(FDom.documentElement(), [&](const QDomElement& e) {
        const QString id = e.attribute(QStringLiteral("id"));
        // Icons and their templates are no premises.
        if (id == IconsGroupId || id.startsWith(QStringLiteral("icon-")))
            return false;
        if (!id.isEmpty() && (FlexIdOfElement(id) != 0 || !RoomCodeOfElement(id).isEmpty()) &&
            Outline(e).contains(point))
            hit = id;
        // The walk goes on after a hit, since later elements are painted over earlier ones and the
        // last match is the one on top. A member is visited after its group and so replaces it
        // when both match.
        return true;
    });
    return hit;
}

QTransform TPlanDocument::ElementTransform(const QDomElement& element) const
{
    QTransform t;
    // Climbs from the element to the nearest <svg>. Each parent's transform is multiplied on the
    // right, so the element's own is applied to a point first and the outermost last.
    for (QDomNode n = element; n.isElement(); n = n.parentNode()) {
        const QDomElement e = n.toElement();
        t = t * ParseSvgTransform(e.attribute(QStringLiteral("transform")));
        if (e.tagName() == QLatin1String("svg"))
            break;
    }
    return t;
}

QPainterPath TPlanDocument::Outline(const QDomElement& e) const
{
    QPainterPath path;
    if (e.isNull())
        return path;
    const QString tag = e.tagName();
    if (tag == QLatin1String("g") || tag == QLatin1String("a")) {
        // Each member's outline is already in document space, because the call for it climbs
        // through this group's transform too. Mapping the union again would apply that transform
        // twice.
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (c.tagName() != QLatin1String("title") && c.tagName() != QLatin1String("desc"))
                path = path.united(Outline(c));
        return path;
    }
    QPainterPath local;
    if (tag == QLatin1String("rect")) {
        const QRectF r(Attr(e, "x"), Attr(e, "y"), Attr(e, "width"), Attr(e, "height"));
        // A missing radius takes the value of the other one: rx="4" alone rounds the corners by 4
        // both ways.
        double rx = Attr(e, "rx"), ry = Attr(e, "ry");
        if (rx <= 0)
            rx = ry;
        if (ry <= 0)
            ry = rx;
        if (rx > 0)
            local.addRoundedRect(r, rx, ry);
        else
            local.addRect(r);
    } else if (tag == QLatin1String("circle")) {
        const double r = Attr(e, "r");
        local.addEllipse(QPointF(Attr(e, "cx"), Attr(e, "cy")), r, r);
    } else if (tag == QLatin1String("ellipse")) {
        local.addEllipse(QPointF(Attr(e, "cx"), Attr(e, "cy")), Attr(e, "rx"), Attr(e, "ry"));
    } else if (tag == QLatin1String("polygon") || tag == QLatin1String("polyline")) {
        QPolygonF poly = Points(e);
        // The outline is closed for a polyline too, so that IdAt can test for points inside it.
        if (!poly.isEmpty() && poly.first() != poly.last())
            poly << poly.first();
        local.addPolygon(poly);
        local.setFillRule(Qt::OddEvenFill);
    } else if (tag == QLatin1String("line")) {
        local.addRect(
            QRectF(QPointF(Attr(e, "x1"), Attr(e, "y1")), QPointF(Attr(e, "x2"), Attr(e, "y2")))
                .normalized());
    } else {
        // Anything else by what it paints, as the renderer measures it.
        const QString id = e.attribute(QStringLiteral("id"));
        // An element without an id, or one added since the last Redraw, is unknown to the renderer
        // and gives an empty outline.
        if (id.isEmpty() || !FRenderer || !FRenderer->elementExists(id))
            return path;
        // The renderer's bounds include the element's own transform and transformForElement adds
        // those of its parents. The result is in document space already, hence the return before
        // the mapping below.
        path.addRect(FRenderer->transformForElement(id).mapRect(FRenderer->boundsOnElement(id)));
        return path;
    }
    return ElementTransform(e).map(local);
}

QRectF TPlanDocument::Bounds(const QDomElement& element) const
{
    return Outline(element).boundingRect();
}

void TPlanDocument::SetFill(const QString& id, const QColor& colour)
{
    QDomElement e = FindById(id);
    if (e.isNull())
        return;
    // The name has the form "#rrggbb", so any transparency of the colour is lost.
    const QString value = colour.name();
    Walk(e, [&](const QDomElement& c) {
        // A QDomElement is a handle to a shared node; the copy only gets round the const and still
        // changes the plan.
        QDomElement m = c;
        // Each shape gets the fill itself, because a fill of its own would override one inherited
        // from the group.
        if (c == e || IsShape(c.tagName()))
            SetStyleFill(m, value);
        return c.tagName() != QLatin1String("text");
    });
}

bool TPlanDocument::SetText(const QString& id, const QString& text)
{
    QDomElement e = FindById(id);
    if (e.isNull() || e.tagName() != QLatin1String("text"))
        return false;
    // The first tspan keeps its place and style; other text goes.
    QDomElement target = e.firstChildElement(QStringLiteral("tspan"));
    if (target.isNull())
        target = e;
    while (!target.firstChild().isNull())
        target.removeChild(target.firstChild());
    target.appendChild(FDom.createTextNode(text));
    if (target != e)
        for (QDomNode n = e.firstChild(); !n.isNull();) {
            // The next node is fetched before the removal, which cuts the link to it.
            const QDomNode next = n.nextSibling();
            if (n != target)
                e.removeChild(n);
            n = next;
        }
    return true;
}

// --- icons ----------------------------------------------------------------------------------

QDomElement TPlanDocument::LayerElement(const QString& layer) const
{
    QDomElement found;
    // A blank layer name means no layer, and AddFlexIcon then stays with the template's own
    // parent.
    const QString name = layer.trimmed();
    if (name.isEmpty() || IsEmpty())
        return found;
    Walk(FDom.documentElement(), [&](const QDomElement& e) {
        if (found.isNull() && e.tagName() == QLatin1String("g") &&
            (e.attribute(QStringLiteral("id")) == name ||
             e.attribute(QStringLiteral("inkscape:label")) == name))
            found = e;
        return found.isNull();
    });
    return found;
}

// The returned reference points into FIcons and holds only until that list changes. The picture
// shows the icon after the next Redraw.
const TFlexIcon& TPlanDocument::AddFlexIcon(const QString& roomId, const QString& iconName,
                                            double visNo, int column, int row,
                                            const QString& layer)
{
    for (const TFlexIcon& icon : FIcons)
        if (icon.VisNo == visNo)
            return icon;
    const QDomElement room = FindById(roomId);
    // Thrown before anything is changed, so the tree and the icon list stay as they were.
    if (room.isNull())
        throw std::runtime_error("Error icon create");
    TFlexIcon icon{visNo, roomId, QDomElement(), column, row};
    QDomElement icons = FindById(IconsGroupId);
    QDomElement tmpl;
    if (!icons.isNull())
        Walk(icons, [&](const QDomElement& e) {
            // A copy placed beside its template has the same title, but it is appended after it,
            // so the first match is still the template.
            if (tmpl.isNull() && e != icons && TitleOf(e) == iconName)
                tmpl = e;
            return tmpl.isNull();
        });
    if (!tmpl.isNull()) {
        QDomElement copy = tmpl.cloneNode(true).toElement();
        // The "icon-" prefix makes IdAt pass over the copy, so a click on an icon reaches the room
        // beneath it.
        copy.setAttribute(QStringLiteral("id"), QStringLiteral("icon-%1").arg(qint64(visNo)));
        QDomNode parent = tmpl.parentNode();
        const QDomElement named = LayerElement(layer);
        if (!named.isNull())
            parent = named;
        parent.appendChild(copy);
        const QRectF r = Bounds(room);
        const QRectF t = Bounds(tmpl);
        // For a room from 100 to 300 across, column 2 gives 130 and column -1 gives 285. With its
        // bottom at 200, row -1 gives 165.
        const QPointF target(
            column >= 0 ? r.left() + column * IconColumnStep : r.right() + column * IconColumnStep,
            row >= 0 ? r.top() + row * IconRowStep : r.bottom() + row * IconRowStep);
        // The move is written in the parent's space, before the copy's own transform.
        const QTransform toParent = ElementTransform(parent.toElement()).inverted();
        // Taking the difference of two mapped points cancels the parent's own offset and leaves
        // its scale and rotation: under a parent with scale(2), a move of 30 document units is
        // written as 15.
        const QPointF d = toParent.map(target) - toParent.map(t.topLeft());
        copy.setAttribute(QStringLiteral("transform"),
                          QStringLiteral("translate(%1,%2) ").arg(d.x()).arg(d.y()) +
                              tmpl.attribute(QStringLiteral("transform")));
        icon.Element = copy;
    }
    // The icon is listed even without an element, so the visit is still found by its number and
    // can be freed like the others.
    FIcons.append(icon);
    return FIcons.last();
}

const TFlexIcon* TPlanDocument::FindFlexIcon(double visNo) const
{
    for (const TFlexIcon& icon : FIcons)
        if (icon.VisNo == visNo)
            return &icon;
    return nullptr;
}

bool TPlanDocument::FreeFlexIcon(double visNo)
{
    for (int i = 0; i < FIcons.size(); ++i)
        if (FIcons.at(i).VisNo == visNo) {
            // The handle is taken before the list entry goes. The caller has to redraw, as
            // FreePlanIcon does.
            QDomElement e = FIcons.at(i).Element;
            if (!e.isNull())
                e.parentNode().removeChild(e);
            FIcons.removeAt(i);
            return true;
        }
    return false;
}

// Only the tree and the list change here; the icons stay visible until the next Redraw.
void TPlanDocument::ClearFlexIcons()
{
    for (TFlexIcon& icon : FIcons)
        if (!icon.Element.isNull())
            icon.Element.parentNode().removeChild(icon.Element);
    FIcons.clear();
}

QTransform TPlanDocument::DocToItem() const
{
    QTransform t;
    if (!FRenderer || !FRenderer->isValid())
        return t;
    const QRectF box = FRenderer->viewBoxF();
    const QSizeF size = FRenderer->defaultSize();
    if (box.width() <= 0 || box.height() <= 0)
        return t;
    // The translation is written last but applied first. With a view box of 100 by 50 at (10,20)
    // and a default size of 200 by 100, the document point (60,45) becomes (50,25) and then
    // (100,50).
    t.scale(size.width() / box.width(), size.height() / box.height());
    t.translate(-box.left(), -box.top());
    return t;
}

// --- the view -------------------------------------------------------------------------------

TPremisesPlan::TPremisesPlan(QWidget* parent)
    : QGraphicsView(parent), FDoc(std::make_unique<TPlanDocument>()), FTimer(new QTimer(this))
{
    setScene(new QGraphicsScene(this));
    setRenderHint(QPainter::Antialiasing);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TPremisesPlan::FrameTick);
}

TPremisesPlan::~TPremisesPlan() = default;

bool TPremisesPlan::Load(const QString& fileName, const QString& folder)
{
    if (!FDoc->Load(fileName, folder))
        return false;
    // With no selected id, Redraw gives a frame left from the old plan an empty path; the next
    // selection deletes it. A failed load leaves the old selection in place.
    FSelected.clear();
    Redraw();
    return true;
}

void TPremisesPlan::Redraw()
{
    // The renderer must be reloaded before the frame is recomputed below, since some outlines are
    // measured by it.
    FDoc->Redraw();
    if (!FItem) {
        FItem = new QGraphicsSvgItem;
        scene()->addItem(FItem);
    }
    FItem->setSharedRenderer(FDoc->Renderer());
    FItem->update();
    scene()->setSceneRect(FItem->boundingRect());
    // The selected element may be gone from the changed tree. If it is still there, the frame is
    // fitted to its new outline.
    if (!FSelected.isEmpty() && FDoc->FindById(FSelected).isNull())
        DeselectPlanObject();
    else if (FFrame)
        FFrame->setPath(FDoc->DocToItem().map(FDoc->Outline(FDoc->FindById(FSelected))));
}

void TPremisesPlan::SelectPlanObject(const QString& id)
{
    if (id == FSelected)
        return;
    // The old selection goes first, so an unknown id ends with nothing selected.
    DeselectPlanObject();
    const QDomElement e = FDoc->FindById(id);
    if (e.isNull())
        return;
    FSelected = id;
    FFrame = scene()->addPath(FDoc->DocToItem().map(FDoc->Outline(e)));
    FFrame->setZValue(10);
    // Sets the hatched pen at once; otherwise the frame would have the default pen until the first
    // timeout.
    FrameTick();
    FTimer->start();
}

void TPremisesPlan::DeselectPlanObject()
{
    FTimer->stop();
    FSelected.clear();
    // Deleting a graphics item also takes it out of its scene, and deleting null does nothing.
    delete FFrame;
    FFrame = nullptr;
}

void TPremisesPlan::FrameTick()
{
    if (!FFrame)
        return;
    // The phase runs down from 7 to 0 and the mask turns -1 back into 7. The shift below thus
    // grows from 0 to 7 and starts again, one round in 800 ms.
    FPhase = (FPhase - 1) & 7;
    QBrush brush = MakeHatchBrush(QColor(255, 0, 0));
    brush.setTransform(QTransform::fromTranslate(7 - FPhase, 7 - FPhase));
    QPen pen(brush, FFrameWidth);
    // A cosmetic pen keeps its width in screen pixels at any zoom.
    pen.setCosmetic(true);
    FFrame->setPen(pen);
}

void TPremisesPlan::SetTool(TTool tool)
{
    FTool = tool;
    setDragMode(tool == TTool::Pan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
}

double TPremisesPlan::ScalePercent() const
{
    // The horizontal factor is enough, because ZoomBy scales both axes alike.
    return transform().m11() * 100;
}

void TPremisesPlan::ZoomBy(double percent)
{
    // The step is in percentage points, not a ratio: 100 with 5 becomes 105, a factor of 1.05. The
    // floor of 5 keeps the scale above zero, so 7 with -5 becomes 5.
    const double next = std::max(5.0, ScalePercent() + percent);
    const double factor = next / ScalePercent();
    scale(factor, factor);
}

QString TPremisesPlan::IdAtView(const QPoint& pos) const
{
    // Goes from widget to scene and then to document units. The item is never moved, so scene and
    // item coordinates are the same.
    const QPointF doc = FDoc->DocToItem().inverted().map(mapToScene(pos));
    return FDoc->IdAt(doc);
}

void TPremisesPlan::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT Activated();
    setFocus();
    if (event->button() == Qt::LeftButton && FTool == TTool::Zoom) {
        ZoomBy((event->modifiers() & Qt::ShiftModifier) ? -5 : 5);
        // The zoom click ends here, while other presses go on to the base class, which needs them
        // to drag the plan with the Pan tool.
        return;
    }
    if (event->button() == Qt::LeftButton && FTool == TTool::Select) {
        const QString id = IdAtView(event->pos());
        if (!id.isEmpty()) {
            // Selected before the signal, so a slot already sees the new SelectedId. A click that
            // hits nothing keeps the old selection.
            SelectPlanObject(id);
            Q_EMIT ObjectClicked(id);
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void TPremisesPlan::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Sends the selected id instead of testing the position again; the first press of the double
    // click has already selected the element it hit.
    if (event->button() == Qt::LeftButton && FTool == TTool::Select && !FSelected.isEmpty())
        Q_EMIT ObjectDoubleClicked(FSelected);
    QGraphicsView::mouseDoubleClickEvent(event);
}

namespace {
QPointer<TPremisesPlan>& IconPlan()
{
    // The QPointer turns null when the view is destroyed, so FreePlanIcon then returns false.
    static QPointer<TPremisesPlan> plan;
    return plan;
}
} // namespace

void SetIconPlan(TPremisesPlan* plan)
{
    IconPlan() = plan;
}

bool FreePlanIcon(double visNo)
{
    TPremisesPlan* plan = IconPlan();
    if (!plan || !plan->Document().FreeFlexIcon(visNo))
        return false;
    plan->Redraw();
    return true;
}

QString PlanFileProblem(const QString& folder, const QString& storedName, bool planOnly)
{
    const QString name = storedName.trimmed();
    if (name.isEmpty())
        return QString();
    const QString path = PlanFilePath(folder, name);
    if (path.isEmpty() || !FileReadable(path))
        return FileNotFoundText(path.isEmpty() ? folder + name : path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        // The file is loaded the way the window loads it, then the renderer is asked too, since
        // well-formed XML with an <svg> root may still not draw.
        TPlanDocument probe;
        if (probe.Load(path, folder) && probe.Renderer() && probe.Renderer()->isValid())
            return QString();
        return QStringLiteral("Файл ") + path + QStringLiteral(" не является планом SVG.");
    }
    if (planOnly)
        return QStringLiteral("Файл ") + path + QStringLiteral(" не является планом SVG.");
    if (suffix == QLatin1String("avi"))
        return QString();
    QImageReader reader(path);
    // The format is told from the content, so a JPEG named .png passes. The whole picture is
    // decoded, which also catches a good header with broken data behind it.
    reader.setDecideFormatFromContent(true);
    if (!reader.read().isNull())
        return QString();
    return QStringLiteral("Файл не является изображением: ") + path;
}
