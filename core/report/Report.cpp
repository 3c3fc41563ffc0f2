/*
 * Lays out banded reports, measured in millimetres, into pages of placed items. A TReport collects
 * bands, groups and sub-lists; the data is read when Build runs a TReportEngine over the model.
 * Before a band is built the engine rewrites its one TReportContext, from which conditions, values
 * and sums are read; Place then turns elements into items in the band's own coordinates, and
 * Append shifts them onto the current page. A band that does not fit moves to the next page, or is
 * cut by SplitBand if it stretches and is taller than a page. Build repeats the layout because
 * footers may show the page count.
 */
#include "core/report/Report.h"

#include "core/report/ReportUnits.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

// ---- Units.

namespace ReportUnits {

QFont DotFont(const QFont& font)
{
    QFont dots(font);
    double points = font.pointSizeF();
    // A font set in pixels reports a point size of -1; its pixels are then taken as 96 to the
    // inch, so 12 pixels count as 9 points.
    if (points <= 0)
        points = font.pixelSize() * 72.0 / 96.0;
    dots.setPixelSize(std::max(1, qRound(points * Dpi / 72.0)));
    // Hinting would round glyph widths to the pixel grid of one resolution, and lines could then
    // break differently when painted at another.
    dots.setHintingPreference(QFont::PreferNoHinting);
    return dots;
}

// A one-pixel image that exists for its resolution: rich text documents measure their fonts
// against it and so come out in layout dots. Being static, it outlives the document layouts that
// point to it.
QPaintDevice* MeasureDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // Qt stores an image's resolution per metre: 300 dots per inch would be 300 / 0.0254 =
        // 11811.
        const int dotsPerMetre = qRound(Dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return &device;
}

// The height includes the padding above and below, and the text is wrapped to the width less the
// padding on both sides. Without word wrap the line breaks in the text still count.
double TextHeightMm(const QString& text, const QFont& font, double widthMm, double paddingMm,
                    bool wordWrap)
{
    const QFontMetricsF metrics(DotFont(font));
    // At least one dot, so that padding wider than the cell cannot give a zero or negative width.
    const double width = std::max(1.0, ToDots(widthMm - 2 * paddingMm));
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : 0);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e9), flags, text);
    return ToMm(bounds.height()) + 2 * paddingMm;
}

} // namespace ReportUnits

using ReportUnits::ToDots;
using ReportUnits::ToMm;

namespace {

// Tolerance for comparing positions: converting between millimetres and dots leaves tiny
// differences, which must not push a band that exactly fits onto the next page.
constexpr double Epsilon = 0.01; // mm

bool IsNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

// ---- Values and formats.

TValue::TValue(const QString& text) : Fn([text](const TReportContext&) { return QVariant(text); })
{}

TValue::TValue(const char* text) : TValue(QString::fromUtf8(text)) {}

TValue TValue::Column(int column, int role)
{
    // Captures the column, not its value: the model is read when the band is placed, at the row
    // the context then stands on.
    return TValue([column, role](const TReportContext& ctx) { return ctx.Value(column, role); });
}

TValue TValue::Sum(int column)
{
    return TValue([column](const TReportContext& ctx) { return ctx.Sum(column); });
}

TValue TValue::Count()
{
    return TValue([](const TReportContext& ctx) { return ctx.Count(); });
}

TValue TValue::PageNumber(const QString& pattern)
{
    // With the pattern "%1 / %2", page 2 of 5 gives "2 / 5". The count is the one assumed for the
    // current pass, which is why Build lays out again until it proves right.
    return TValue([pattern](const TReportContext& ctx) {
        return pattern.arg(ctx.Page()).arg(ctx.PageCount());
    });
}

QVariant TValue::Evaluate(const TReportContext& ctx) const
{
    // An empty function gives an invalid value, which the formats turn into empty text.
    return Fn ? Fn(ctx) : QVariant();
}

TFormatFn TFormat::Money(int decimals)
{
    // Null prints as nothing rather than as zero, and a value that is not a number prints as its
    // own text. Digit grouping is left to the locale: where it groups with commas, 1234.5 with two
    // decimals gives 1,234.50.
    return [decimals](const QVariant& value, const QLocale& locale) {
        if (IsNull(value))
            return QString();
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? locale.toString(number, 'f', decimals) : value.toString();
    };
}

TFormatFn TFormat::Number(int decimals)
{
    return [decimals](const QVariant& value, const QLocale& locale) {
        if (IsNull(value))
            return QString();
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        // Works on a copy because the options belong to the locale object. Its other number
        // options are kept; only grouping is switched off, so 1234.5 with two decimals gives
        // 1234.50 in a locale with a decimal point.
        QLocale plain(locale);
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        return plain.toString(number, 'f', decimals);
    };
}

TFormatFn TFormat::Date(const QString& pattern)
{
    return [pattern](const QVariant& value, const QLocale&) {
        if (IsNull(value))
            return QString();
        QDateTime moment = value.toDateTime();
        if (!moment.isValid()) {
            const QDate day = value.toDate();
            if (!day.isValid())
                return value.toString();
            // The first moment of the day, which is not 00:00 where a clock change skips midnight.
            moment = day.startOfDay();
        }
        return moment.toString(pattern);
    };
}

QString TFormat::Default(const QVariant& value, const QLocale& locale)
{
    if (IsNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale plain(locale);
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        // Writes as few decimals as identify the number and no exponent: 2.0 prints as 2 and 0.5
        // as 0.5.
        return plain.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

// ---- Page set-up.

TPageSetup& TPageSetup::Paper(TPaper paper)
{
    PaperId = paper;
    return *this;
}

TPageSetup& TPageSetup::CustomSize(double widthMm, double heightMm)
{
    PaperId = TPaper::Custom;
    CustomMm = QSizeF(widthMm, heightMm);
    return *this;
}

TPageSetup& TPageSetup::Portrait()
{
    LandscapeOn = false;
    return *this;
}

TPageSetup& TPageSetup::Landscape()
{
    LandscapeOn = true;
    return *this;
}

TPageSetup& TPageSetup::Margins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    MarginMm = QMarginsF(leftMm, topMm, rightMm, bottomMm);
    return *this;
}

TPageSetup& TPageSetup::Margins(double allMm)
{
    return Margins(allMm, allMm, allMm, allMm);
}

TPageSetup& TPageSetup::Copies(int copies)
{
    // Zero or a negative number becomes one copy.
    CopyNumber = std::max(1, copies);
    return *this;
}

TPageSetup& TPageSetup::JobTitle(const QString& title)
{
    Job = title;
    return *this;
}

QSizeF TPageSetup::PaperSizeMm() const
{
    QSizeF size;
    switch (PaperId) {
    case TPaper::A3:
        size = QSizeF(297, 420);
        break;
    case TPaper::A4:
        size = QSizeF(210, 297);
        break;
    case TPaper::A5:
        size = QSizeF(148, 210);
        break;
    case TPaper::Custom:
        size = CustomMm;
        break;
    }
    // The swap applies to a custom size too: 100 by 50 mm with landscape on becomes 50 by 100.
    return LandscapeOn ? size.transposed() : size;
}

QRectF TPageSetup::BodyRectMm() const
{
    // An upright A4 sheet with margins 30, 10, 10, 10 gives a body at (30, 10) of 170 by 277 mm.
    // The page footer is not taken off here; the engine does that.
    return QRectF(QPointF(0, 0), PaperSizeMm()).marginsRemoved(MarginMm);
}

QPageLayout TPageSetup::PageLayout() const
{
    const QSizeF sheet = PaperSizeMm();
    // The orientation comes from the finished sheet, not from the landscape flag, so a custom size
    // that is wider than high counts as landscape without the flag.
    const bool wide = sheet.width() > sheet.height();
    QPageSize size;
    switch (PaperId) {
    case TPaper::A3:
        size = QPageSize(QPageSize::A3);
        break;
    case TPaper::A4:
        size = QPageSize(QPageSize::A4);
        break;
    case TPaper::A5:
        size = QPageSize(QPageSize::A5);
        break;
    case TPaper::Custom:
        // The size is given upright because the Landscape orientation of the layout turns it: a
        // 100 by 50 sheet is passed as 50 by 100 plus Landscape.
        size = QPageSize(wide ? sheet.transposed() : sheet, QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
        break;
    }
    QPageLayout layout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
    // The margins are already part of the item positions, which count from the corner of the
    // sheet. The layout therefore has none of its own and covers the full page; otherwise the
    // contents would be shifted twice.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// ---- Elements.

TReportText::TReportText(const QRectF& rect, TValue value)
    : TReportElement(rect), Source(std::move(value))
{}

TReportText& TReportText::Font(const QFont& font)
{
    TextStyle.Font = font;
    return *this;
}

TReportText& TReportText::Size(double points)
{
    TextStyle.PointSize = points;
    return *this;
}

TReportText& TReportText::Bold(bool on)
{
    TextStyle.Bold = on;
    return *this;
}

TReportText& TReportText::Italic(bool on)
{
    TextStyle.Italic = on;
    return *this;
}

TReportText& TReportText::Underline(bool on)
{
    TextStyle.Underline = on;
    return *this;
}

TReportText& TReportText::Align(Qt::Alignment align)
{
    // The axis that the caller leaves out keeps its present setting, so Right() does not disturb
    // the vertical alignment, and Center().Top() combines both.
    if (!(align & Qt::AlignVertical_Mask))
        align |= TextStyle.Align & Qt::AlignVertical_Mask;
    if (!(align & Qt::AlignHorizontal_Mask))
        align |= TextStyle.Align & Qt::AlignHorizontal_Mask;
    TextStyle.Align = align;
    return *this;
}

TReportText& TReportText::Left()
{
    return Align(Qt::AlignLeft);
}
TReportText& TReportText::Center()
{
    return Align(Qt::AlignHCenter);
}
TReportText& TReportText::Right()
{
    return Align(Qt::AlignRight);
}
TReportText& TReportText::Top()
{
    return Align(Qt::AlignTop);
}

TReportText& TReportText::Wrap(bool on)
{
    TextStyle.WordWrap = on;
    return *this;
}

TReportText& TReportText::Stretch(bool on)
{
    TextStyle.Stretch = on;
    // The needed height is measured with wrapping, so the text has to be painted wrapped as well.
    // Switching stretching off leaves wrapping on.
    if (on)
        TextStyle.WordWrap = true;
    return *this;
}

TReportText& TReportText::Frame(TBorders borders, double widthMm)
{
    TextStyle.Borders = borders;
    TextStyle.BorderWidth = widthMm;
    return *this;
}

TReportText& TReportText::Padding(double mm)
{
    TextStyle.Padding = mm;
    return *this;
}

TReportText& TReportText::Color(const QColor& color)
{
    TextStyle.Color = color;
    return *this;
}

TReportText& TReportText::Fill(const QColor& color)
{
    TextStyle.Background = color;
    return *this;
}

TReportText& TReportText::Format(TFormatFn format)
{
    Formatter = std::move(format);
    return *this;
}

TReportText& TReportText::ColorsBy(TColorsFn colors)
{
    Colors = std::move(colors);
    return *this;
}

TReportText& TReportText::Money(int decimals)
{
    return Format(TFormat::Money(decimals));
}
TReportText& TReportText::Number(int decimals)
{
    return Format(TFormat::Number(decimals));
}
TReportText& TReportText::Date(const QString& pattern)
{
    return Format(TFormat::Date(pattern));
}

// Starts from the element's own font, or else the report's, and then applies the settings that
// were made. Bold, italic and underline are optional values, so Bold(false) can undo a bold report
// font, while an unset one leaves it alone.
QFont TReportText::ResolvedFont(const QFont& reportFont) const
{
    QFont font = TextStyle.Font.value_or(reportFont);
    if (TextStyle.PointSize > 0)
        font.setPointSizeF(TextStyle.PointSize);
    if (TextStyle.Bold)
        font.setBold(*TextStyle.Bold);
    if (TextStyle.Italic)
        font.setItalic(*TextStyle.Italic);
    if (TextStyle.Underline)
        font.setUnderline(*TextStyle.Underline);
    return font;
}

TPlacedItem TReportText::Place(const TReportContext& ctx, const QFont& reportFont) const
{
    const QVariant value = Source.Evaluate(ctx);
    TPlacedText text;
    text.Rect = Rect;
    text.Text = Formatter ? Formatter(value, ctx.Locale()) : TFormat::Default(value, ctx.Locale());
    text.Font = ResolvedFont(reportFont);
    text.Align = TextStyle.Align;
    text.WordWrap = TextStyle.WordWrap;
    text.Borders = TextStyle.Borders;
    text.BorderWidth = TextStyle.BorderWidth;
    text.Padding = TextStyle.Padding;
    text.Color = TextStyle.Color;
    text.Background = TextStyle.Background;
    // When the function returns colours, they replace both the text colour and the fill of the
    // style for this row; an empty result keeps the style's.
    if (Colors)
        if (const std::optional<TColors> marked = Colors(ctx)) {
            text.Color = marked->Text;
            text.Background = marked->Fill;
        }
    if (TextStyle.Stretch) {
        const double needed =
            ReportUnits::TextHeightMm(text.Text, text.Font, Rect.width(), TextStyle.Padding, true);
        // Stretching only makes the cell taller; a short text keeps the declared height. Build
        // reads the new bottom to make the band grow.
        if (needed > Rect.height())
            text.Rect.setHeight(needed);
    }
    return text;
}

TReportRichText::TReportRichText(const QRectF& rect, TSource source)
    : TReportElement(rect), Source(std::move(source))
{}

TReportRichText& TReportRichText::Stretch(bool on)
{
    StretchOn = on;
    return *this;
}

TPlacedItem TReportRichText::Place(const TReportContext& ctx, const QFont&) const
{
    TPlacedRichText placed;
    placed.Rect = Rect;
    const std::shared_ptr<const QTextDocument> source = Source ? Source(ctx) : nullptr;
    if (!source)
        return placed;
    // The source may be shared and is const, while layout changes a document's device and width,
    // so a clone is laid out. It also means later changes to the source do not reach the finished
    // pages.
    placed.Document.reset(source->clone());
    // The device is set before the height is read, since it decides how large the fonts come out
    // in dots.
    placed.Document->documentLayout()->setPaintDevice(ReportUnits::MeasureDevice());
    placed.Document->setTextWidth(ToDots(Rect.width()));
    const double height = ToMm(placed.Document->size().height());
    if (StretchOn && height > Rect.height())
        placed.Rect.setHeight(height);
    return placed;
}

TReportImage::TReportImage(const QRectF& rect, TSource source)
    : TReportElement(rect), Source(std::move(source))
{}

TReportImage& TReportImage::Align(Qt::Alignment align)
{
    Alignment = align;
    return *this;
}

TPlacedItem TReportImage::Place(const TReportContext& ctx, const QFont&) const
{
    TPlacedImage placed;
    placed.Image = Source ? Source(ctx) : QImage();
    // An empty picture still yields an item, of zero size: Build pairs items with elements by
    // index, so leaving one out would shift the rest.
    if (placed.Image.isNull() || Rect.isEmpty()) {
        placed.Rect = QRectF(Rect.topLeft(), QSizeF(0, 0));
        return placed;
    }
    // Fits the picture inside the rectangle with its proportions kept, centred unless aligned: 200
    // by 100 pixels in a 50 by 50 mm rectangle become 50 by 25 mm, 12.5 mm from the top.
    const QSizeF size = QSizeF(placed.Image.size()).scaled(Rect.size(), Qt::KeepAspectRatio);
    double x = Rect.left() + (Rect.width() - size.width()) / 2;
    double y = Rect.top() + (Rect.height() - size.height()) / 2;
    if (Alignment & Qt::AlignLeft)
        x = Rect.left();
    else if (Alignment & Qt::AlignRight)
        x = Rect.right() - size.width();
    if (Alignment & Qt::AlignTop)
        y = Rect.top();
    else if (Alignment & Qt::AlignBottom)
        y = Rect.bottom() - size.height();
    placed.Rect = QRectF(QPointF(x, y), size);
    return placed;
}

TReportShape::TReportShape(TKind kind, const QRectF& rect, double widthMm)
    : TReportElement(rect), Kind(kind), Width(widthMm)
{}

TReportShape& TReportShape::Color(const QColor& color)
{
    LineColor = color;
    return *this;
}

TReportShape& TReportShape::Fill(const QColor& color)
{
    FillColor = color;
    return *this;
}

TPlacedItem TReportShape::Place(const TReportContext&, const QFont&) const
{
    // The rectangle of a line holds its two end points as corners and may have a negative width or
    // height; the corners still give back the original ends, so rising lines work too.
    if (Kind == TKind::Line)
        return TPlacedLine{QLineF(Rect.topLeft(), Rect.bottomRight()), Width, LineColor};
    return TPlacedBox{Rect, Width, LineColor, FillColor};
}

// ---- Bands and groups.

TReportBand::TReportBand(TBandKind kind, double heightMm) : BandKind(kind), HeightMm(heightMm) {}
TReportBand::~TReportBand() = default;

TReportBand& TReportBand::RepeatOnNewPage(bool on)
{
    Repeat = on;
    return *this;
}

TReportBand& TReportBand::Child(double heightMm)
{
    // Later calls return the same child with a new height and keep its elements. For several bands
    // in a row, call Child on the child.
    if (!ChildBand)
        ChildBand = std::make_unique<TReportBand>(TBandKind::Child, heightMm);
    return ChildBand->SetHeight(heightMm);
}

bool TReportBand::Stretches() const
{
    // One stretching element is enough to let PlaceBody continue the band over pages. The child
    // band is not asked, as it is placed on its own.
    return std::any_of(Items.begin(), Items.end(),
                       [](const auto& element) { return element->Stretches(); });
}

TReportBand& TReportBand::SetHeight(double heightMm)
{
    HeightMm = heightMm;
    return *this;
}

TReportBand& TReportBand::NewPageBefore(bool on)
{
    BreakBefore = on;
    return *this;
}

TReportBand& TReportBand::NewPageAfter(bool on)
{
    BreakAfter = on;
    return *this;
}

TReportBand& TReportBand::PrintIf(TCondition condition)
{
    // The condition is asked with the band's own context. A band it hides takes its child bands
    // and its own page breaks with it.
    Condition = std::move(condition);
    return *this;
}

// The elements are held by pointer, so the returned reference stays valid when later elements make
// the list grow.
template <typename T, typename... Args> T& TReportBand::Add(Args&&... args)
{
    auto element = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *element;
    Items.push_back(std::move(element));
    return added;
}

TReportText& TReportBand::Text(const QRectF& rect, TValue value)
{
    return Add<TReportText>(rect, std::move(value));
}

TReportText& TReportBand::Cell(double x, double width, TValue value)
{
    // The cell takes the band's height as it is now; a later SetHeight does not resize it.
    return Text(QRectF(x, 0, width, HeightMm), std::move(value));
}

TReportText& TReportBand::Field(int column, double x, double width)
{
    return Cell(x, width, TValue::Column(column));
}

TReportText& TReportBand::Sum(int column, double x, double width)
{
    return Cell(x, width, TValue::Sum(column));
}

TReportRichText& TReportBand::RichText(const QRectF& rect,
                                       std::shared_ptr<const QTextDocument> document)
{
    // The band shares ownership of the document. It is cloned at Build, so text filled in between
    // this call and Build is printed.
    return Add<TReportRichText>(
        rect, [document = std::move(document)](const TReportContext&) { return document; });
}

TReportRichText& TReportBand::RichText(const QRectF& rect, const QTextDocument* document)
{
    // The caller must keep the document alive until Build has returned; after that the pages use
    // their own clones.
    return Add<TReportRichText>(rect, [document](const TReportContext&) {
        // Not owned: an aliasing pointer that deletes nothing.
        return std::shared_ptr<const QTextDocument>(std::shared_ptr<void>(), document);
    });
}

TReportRichText& TReportBand::Html(const QRectF& rect, TValue html)
{
    // The document is made anew at each placing, since the markup may come from the current row.
    // The report's font is set before the markup, for the text that names no font itself.
    return Add<TReportRichText>(rect, [html = std::move(html)](const TReportContext& ctx) {
        auto document = std::make_shared<QTextDocument>();
        document->setDefaultFont(ctx.ReportFont());
        document->setHtml(html.Evaluate(ctx).toString());
        return std::shared_ptr<const QTextDocument>(std::move(document));
    });
}

TReportImage& TReportBand::Image(const QRectF& rect, const QImage& image)
{
    return Add<TReportImage>(rect, [image](const TReportContext&) { return image; });
}

TReportImage& TReportBand::Image(const QRectF& rect, TReportImage::TSource image)
{
    return Add<TReportImage>(rect, std::move(image));
}

TReportShape& TReportBand::Line(double x1, double y1, double x2, double y2, double widthMm)
{
    return Add<TReportShape>(TReportShape::TKind::Line, QRectF(QPointF(x1, y1), QPointF(x2, y2)),
                             widthMm);
}

TReportShape& TReportBand::Box(const QRectF& rect, double widthMm)
{
    return Add<TReportShape>(TReportShape::TKind::Box, rect, widthMm);
}

TReportGroup::TReportGroup(TKey key) : Key(std::move(key)) {}

namespace {

// The first call creates the band, later ones return it with its elements and a new height, so
// asking twice for a title does not discard what was put on it.
TReportBand& Band(std::unique_ptr<TReportBand>& slot, TBandKind kind, double heightMm)
{
    if (!slot)
        slot = std::make_unique<TReportBand>(kind, heightMm);
    return slot->SetHeight(heightMm);
}

} // namespace

TReportBand& TReportGroup::Header(double heightMm)
{
    return Band(HeaderBand, TBandKind::GroupHeader, heightMm);
}

TReportBand& TReportGroup::Footer(double heightMm)
{
    return Band(FooterBand, TBandKind::GroupFooter, heightMm);
}

TReportSubDetail::TReportSubDetail(QAbstractItemModel* model, TLink link)
    : ModelPtr(model), Link(std::move(link))
{}

// Linking by columns lets LinkedRows index the sub-list once by key; the form with a function asks
// it about each pair of master row and detail row.
TReportSubDetail::TReportSubDetail(QAbstractItemModel* model, int masterColumn, int detailColumn)
    : ModelPtr(model), MasterColumn(masterColumn), DetailColumn(detailColumn)
{}

TReportBand& TReportSubDetail::Header(double heightMm)
{
    return Band(HeaderBand, TBandKind::SubHeader, heightMm);
}

TReportBand& TReportSubDetail::Detail(double heightMm)
{
    return Band(DetailBand, TBandKind::SubDetail, heightMm);
}

TReportBand& TReportSubDetail::Footer(double heightMm)
{
    return Band(FooterBand, TBandKind::SubFooter, heightMm);
}

// ---- The report.

TReport::TReport() : BaseFont(QStringLiteral("DejaVu Sans"), 9), Loc(QLocale::c()) {}
TReport::~TReport() = default;
TReport::TReport(TReport&&) noexcept = default;
TReport& TReport::operator=(TReport&&) noexcept = default;

TReport& TReport::SetModel(QAbstractItemModel* model)
{
    // The model is read during Build and has to exist until then.
    ModelPtr = model;
    return *this;
}

TReport& TReport::SetFont(const QFont& font)
{
    BaseFont = font;
    return *this;
}

TReport& TReport::SetLocale(const QLocale& locale)
{
    Loc = locale;
    return *this;
}

TReport& TReport::SetPageHeaderOnFirstPage(bool on)
{
    HeaderOnFirstPage = on;
    return *this;
}

TReport& TReport::SetPageFooterOnLastPage(bool on)
{
    FooterOnLastPage = on;
    return *this;
}

TReportBand& TReport::Title(double h)
{
    return Band(TitleBand, TBandKind::Title, h);
}
TReportBand& TReport::PageHeader(double h)
{
    return Band(PageHeaderBand, TBandKind::PageHeader, h);
}
TReportBand& TReport::ColumnHeader(double h)
{
    return Band(ColumnHeaderBand, TBandKind::ColumnHeader, h);
}
TReportBand& TReport::Detail(double h)
{
    return Band(DetailBand, TBandKind::Detail, h);
}
TReportBand& TReport::Summary(double h)
{
    return Band(SummaryBand, TBandKind::Summary, h);
}
TReportBand& TReport::PageFooter(double h)
{
    return Band(PageFooterBand, TBandKind::PageFooter, h);
}

TReportGroup& TReport::Group(int column)
{
    return Group([column](const TReportContext& ctx) { return ctx.Value(column); });
}

TReportGroup& TReport::Group(TReportGroup::TKey key)
{
    // The order of the calls is the nesting: the first group is the outermost. Rows are not sorted
    // here, and a group ends where its key changes, so a key that returns later in the model opens
    // a new group.
    Groups.push_back(std::make_unique<TReportGroup>(std::move(key)));
    return *Groups.back();
}

TReportSubDetail& TReport::SubDetail(QAbstractItemModel* model, int masterColumn, int detailColumn)
{
    // Sub-lists are printed below each detail row in the order they were added.
    SubDetails.push_back(std::make_unique<TReportSubDetail>(model, masterColumn, detailColumn));
    return *SubDetails.back();
}

TReportSubDetail& TReport::SubDetail(QAbstractItemModel* model, TReportSubDetail::TLink link)
{
    SubDetails.push_back(std::make_unique<TReportSubDetail>(model, std::move(link)));
    return *SubDetails.back();
}

// ---- Breaking long bands.

namespace {

// Line bottoms of a laid-out document, in dots from its top, in document order.
template <typename F> void ForEachLine(const QTextDocument& document, F visit)
{
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        // A line's position counts from its own block; adding the block's top gives its place in
        // the document.
        const double top = layout->blockBoundingRect(block).top();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            visit(block, line, top + line.y(), top + line.y() + line.height());
        }
    }
}

// Where a slice of the document that starts at `fromMm` and may reach `toMm` ends: the bottom of
// its last whole line. A line taller than the whole slice is cut where the slice ends.
double RichBreak(const QTextDocument& document, double fromMm, double toMm)
{
    // Half a dot of tolerance at both ends absorbs rounding between dots and millimetres. From 100
    // to 200 dots with line bottoms at 100, 140, 180 and 220, the line at 100 belongs to the slice
    // before and the cut falls at 180.
    const double from = ToDots(fromMm) + 0.5;
    const double to = ToDots(toMm) + 0.5;
    double best = -1;
    ForEachLine(document, [&](const QTextBlock&, const QTextLine&, double, double bottom) {
        // Cells side by side in a table are visited one after the other, so bottoms need not rise;
        // hence the largest that fits is kept, not the last.
        if (bottom <= to && bottom > from)
            best = std::max(best, bottom);
    });
    // With no whole line in the slice the cut is made at its end, so the next slice starts further
    // down and the text advances.
    return best < 0 ? toMm : ToMm(best);
}

double DocumentHeightMm(const QTextDocument& document)
{
    return ToMm(document.size().height());
}

// The text that fits a cell of the given height, and the rest; word-wrapped as it is painted.
std::pair<QString, QString> SplitText(const TPlacedText& text, double heightMm)
{
    QString laid = text.Text;
    // QTextLayout breaks at the line separator, not at a newline. The replacement is one character
    // for one, so positions in the laid-out text are valid in the original.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, ReportUnits::DotFont(text.Font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double width = std::max(1.0, ToDots(text.Rect.width() - 2 * text.Padding));
    const double limit = ToDots(heightMm - 2 * text.Padding) + 0.5;
    int end = 0;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The line that would pass the limit is not counted. With lines of 40 dots and a limit of
        // 100.5 the bottoms are 40, 80 and 120, so two lines stay; if not even the first fits, the
        // head is empty and the whole text moves on.
        if (y > limit)
            break;
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    QString head = text.Text.left(end);
    QString tail = text.Text.mid(end);
    // Spaces and line breaks at the cut are dropped on both sides, so the rest does not open with
    // a blank line.
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    while (!tail.isEmpty() && tail.front().isSpace())
        tail.remove(0, 1);
    return {head, tail};
}

// Cuts a band laid out in its own coordinates at `cut` millimetres from its top: the band keeps
// what lies above and the returned band holds the rest, from its own top. Texts and rich texts
// across the cut continue in the rest; frames and lines across it are cut in two; an image
// across it moves to the rest whole.
TPlacedBand SplitBand(TPlacedBand& band, double cut)
{
    const double height = band.Rect.height();
    TPlacedBand rest;
    rest.Kind = band.Kind;
    rest.Row = band.Row;
    std::vector<TPlacedItem> kept;
    std::vector<bool> followsBottom; // per item of the rest
    // The rest is at least what lay below the cut and grows with items that need more. For a band
    // of 100 mm cut at 60 that is 40 mm; a picture from 50 to 100 moves over whole and makes it
    // 50.
    double restHeight = height - cut;
    auto toRest = [&](TPlacedItem item, bool follows, double bottom) {
        rest.Items.push_back(std::move(item));
        followsBottom.push_back(follows);
        restHeight = std::max(restHeight, bottom);
    };
    for (TPlacedItem& item : band.Items) {
        std::visit(
            [&](auto& placed) {
                using T = std::decay_t<decltype(placed)>;
                if constexpr (std::is_same_v<T, TPlacedLine>) {
                    QLineF line = placed.Line;
                    const double top = std::min(line.y1(), line.y2());
                    const double bottom = std::max(line.y1(), line.y2());
                    // Compared with the band's height before the cut. Such items are marked
                    // because their lower end has to move along if the rest grows.
                    const bool follows = std::abs(bottom - height) < Epsilon;
                    if (bottom <= cut + Epsilon) {
                        kept.push_back(placed);
                    } else if (top >= cut - Epsilon) {
                        placed.Line.translate(0, -cut);
                        toRest(placed, follows, bottom - cut);
                    } else {
                        // The line truly crosses the cut here, so its ends differ in height and
                        // the division is sound. For a line from 0 down to 100 cut at 60 the share
                        // is 0.6: 60 mm stay, and 40 mm start the rest.
                        const QPointF at =
                            line.pointAt((cut - line.y1()) / (line.y2() - line.y1()));
                        const QPointF upper = line.y1() < line.y2() ? line.p1() : line.p2();
                        const QPointF lower = line.y1() < line.y2() ? line.p2() : line.p1();
                        T first = placed;
                        first.Line = QLineF(upper, at);
                        kept.push_back(first);
                        placed.Line = QLineF(at, lower).translated(0, -cut);
                        toRest(placed, follows, bottom - cut);
                    }
                } else {
                    const QRectF rect = placed.Rect;
                    const bool follows = std::abs(rect.bottom() - height) < Epsilon;
                    if (rect.bottom() <= cut + Epsilon) {
                        kept.push_back(placed);
                        return;
                    }
                    if (rect.top() >= cut - Epsilon) {
                        placed.Rect.translate(0, -cut);
                        toRest(placed, follows, rect.bottom() - cut);
                        return;
                    }
                    const double above = cut - rect.top();
                    T first = placed;
                    first.Rect.setHeight(above);
                    placed.Rect = QRectF(rect.left(), 0, rect.width(), rect.bottom() - cut);
                    if constexpr (std::is_same_v<T, TPlacedRichText>) {
                        if (placed.Document) {
                            // A negative length means the slice runs to the end of the document;
                            // otherwise an earlier cut has bounded it.
                            const double end = placed.Length < 0
                                                   ? DocumentHeightMm(*placed.Document)
                                                   : placed.Offset + placed.Length;
                            // The cut goes to the bottom of the last whole line, but not beyond
                            // the slice's own end. Both parts keep the same document and differ in
                            // offset and length.
                            const double at =
                                std::min(end, RichBreak(*placed.Document, placed.Offset,
                                                        placed.Offset + above));
                            first.Length = at - placed.Offset;
                            placed.Offset = at;
                            if (placed.Length >= 0)
                                placed.Length = end - at;
                            // The text may break above the cut, so the rest can need more than the
                            // plain remainder. For 500 mm of text cut at 200 with the last whole
                            // line ending at 197, the rest shows 303 mm, not 300.
                            placed.Rect.setHeight(std::max(placed.Rect.height(), end - at));
                        }
                        kept.push_back(first);
                        toRest(placed, follows, placed.Rect.bottom());
                    } else if constexpr (std::is_same_v<T, TPlacedText>) {
                        // Text that is not wrapped is not divided between lines, so it moves to
                        // the rest whole, at its old height.
                        if (!placed.WordWrap) {
                            placed.Rect = QRectF(rect.left(), 0, rect.width(), rect.height());
                            toRest(placed, follows, rect.height());
                            return;
                        }
                        auto [head, tail] = SplitText(placed, above);
                        first.Text = head;
                        placed.Text = tail;
                        // The remaining text is measured afresh, as it may need more than the
                        // height left. When the whole text fitted above, the rest still carries
                        // the empty cell, so its frame and fill go on down the page.
                        if (!tail.isEmpty())
                            placed.Rect.setHeight(
                                std::max(placed.Rect.height(),
                                         ReportUnits::TextHeightMm(tail, placed.Font, rect.width(),
                                                                   placed.Padding, true)));
                        kept.push_back(first);
                        toRest(placed, follows, placed.Rect.bottom());
                    } else if constexpr (std::is_same_v<T, TPlacedImage>) {
                        placed.Rect = QRectF(rect.left(), 0, rect.width(), rect.height());
                        // Not marked as following the bottom: that would pull the picture out of
                        // proportion.
                        toRest(placed, false, rect.height());
                    } else {
                        kept.push_back(first);
                        toRest(placed, follows, placed.Rect.bottom());
                    }
                }
            },
            item);
    }
    // What followed the band's bottom follows the rest's bottom.
    for (size_t i = 0; i < rest.Items.size(); ++i) {
        // This is a second pass because the rest's final height is known only after the last item
        // has been handled.
        if (!followsBottom[i])
            continue;
        std::visit(
            [&](auto& placed) {
                using T = std::decay_t<decltype(placed)>;
                if constexpr (std::is_same_v<T, TPlacedLine>) {
                    if (placed.Line.y1() > placed.Line.y2())
                        placed.Line.setP1(QPointF(placed.Line.x1(), restHeight));
                    else
                        placed.Line.setP2(QPointF(placed.Line.x2(), restHeight));
                } else {
                    placed.Rect.setBottom(restHeight);
                }
            },
            rest.Items[i]);
    }
    // The caller's band now holds the upper part, exactly as tall as the cut. The rest starts at
    // its own top, ready to be appended or cut again.
    band.Items = std::move(kept);
    band.Rect.setHeight(cut);
    rest.Rect = QRectF(band.Rect.left(), 0, band.Rect.width(), restHeight);
    return rest;
}

} // namespace

QString TPlacedRichText::SliceText() const
{
    if (!Document)
        return {};
    if (Whole())
        return Document->toPlainText();
    const double from = ToDots(Offset);
    const double to = Length < 0 ? 1e12 : ToDots(Offset + Length);
    QStringList blocks;
    int lastBlock = -1;
    ForEachLine(*Document,
                [&](const QTextBlock& block, const QTextLine& line, double top, double bottom) {
                    // A line belongs to the slice that holds its middle, so small rounding at the
                    // cut does not matter. The end is exclusive, so adjoining slices do not both
                    // claim a line.
                    const double middle = (top + bottom) / 2;
                    if (middle < from || middle >= to)
                        return;
                    const QString part = block.text().mid(line.textStart(), line.textLength());
                    // Wrapped lines of one block are joined back into one paragraph; a new block
                    // starts a new line of the result.
                    if (block.blockNumber() == lastBlock)
                        blocks.back() += part;
                    else
                        blocks << part;
                    lastBlock = block.blockNumber();
                });
    for (QString& text : blocks)
        text = text.trimmed();
    return blocks.join(QLatin1Char('\n'));
}

// ---- Layout.
//
// The engine walks the model's rows once, opening and closing groups where their keys change,
// and stacks the bands down the page from a cursor. Sums are read from prefix sums of the
// columns, built the first time a column is summed.

class TReportEngine
{
public:
    TReportEngine(const TReport& report, int pageCount);
    // Usable once: the pages are moved out and the counters are not reset, so Build creates a new
    // engine for each pass.
    std::vector<TReportPage> Run();
    double RangeSum(int column, int first, int last) const;
    const QFont& Font() const { return Report.BaseFont; }

private:
    using TSetContext = std::function<void()>;

    void SetContext(TBandKind kind, int row, int first, int last, int running);
    void SetPageContext(TBandKind kind);
    void SetSubContext(TBandKind kind, const TReportSubDetail& sub, int masterRow,
                       const std::vector<int>& rows, int index, int last);
    int GroupLast(int level, int row) const;
    double KeepWithHeader(int level) const;
    std::vector<int> LinkedRows(const TReportSubDetail& sub, int masterRow);

    TPlacedBand Build(const TReportBand& band) const;
    bool Visible(const TReportBand& band) const;
    void Append(TPlacedBand band, double top);
    // `rows`: the band counts as printed rows for NewPageBefore() (all but the title).
    void PlaceBody(const TReportBand* band, const TSetContext& setContext, double keepWithNext,
                   bool rows = true);
    // Appends the band at the cursor; a stretching band continues on new pages.
    void PlaceSplitting(TPlacedBand placed, const TSetContext& setContext, bool splits);
    void PlaceSubDetails(int row);
    void RepeatGroupHeaders();
    // The body's height on a page after the first, above the page footer.
    double FreshSpace() const { return Body.bottom() - FreshTop; }
    void StartPage();
    void FinishPage(bool last);
    void NewPage();

    const TReport& Report;
    QAbstractItemModel* Model;
    int Rows = 0;
    int Levels = 0;
    // For each row, the outermost group level whose key changes there (Levels when none does).
    std::vector<int> ChangeLevel;
    std::vector<int> GroupFirst;
    // One context serves the whole layout and is rewritten for page headers and footers too, so it
    // has to be set again after a page break before anything else is read from it.
    TReportContext Ctx;
    std::vector<TReportPage> Pages;
    QRectF Body;
    // Where the next band goes, in millimetres from the top of the sheet.
    double Cursor = 0;
    // Anything under the page's headers, the title included; a band that asks for a page of its
    // own does not leave the title alone on the first page, hence the second flag.
    bool PageHasBody = false;
    bool PageHasRows = false;
    // A band has asked for a new page after itself, and no band has followed yet.
    bool BreakPending = false;
    int PageFirstRow = 0;
    // The last row whose detail band is finished, -1 before the first. Page contexts and the first
    // row of a new page are derived from it.
    int LastPrinted = -1;
    double FreshTop = 0;
    // Groups whose header has been printed and whose footer not yet, and their last rows.
    std::vector<bool> GroupOpen;
    std::vector<int> GroupLastRow;
    // For sub-lists linked by columns: the detail rows under each key text, filled when the
    // sub-list is first needed.
    std::unordered_map<const TReportSubDetail*, std::unordered_map<QString, std::vector<int>>>
        SubIndex;
    // Entry i holds the sum of the rows before row i, so there is one entry more than rows. It is
    // mutable because sums are asked for through const calls during placing.
    mutable std::unordered_map<int, std::vector<double>> Prefix;
};

QVariant TReportContext::MasterValue(int column, int role) const
{
    // Bands outside a sub-list have no master model, as SetContext clears it, and so get an
    // invalid value.
    if (!MasterModel || MasterRowNo < 0)
        return {};
    return MasterModel->index(MasterRowNo, column).data(role);
}

QVariant TReportContext::Value(int column, int role) const
{
    // The row is negative when a report has no rows, as in its title and summary; the value is
    // then invalid and prints as nothing.
    if (!ModelPtr || CurrentRow < 0)
        return {};
    return ModelPtr->index(CurrentRow, column).data(role);
}

namespace {

// The bounds are positions in the row list, not model rows, and are clamped to it. A value that is
// not a number adds 0.
double SetSum(QAbstractItemModel* model, const std::vector<int>& rows, int column, int first,
              int last)
{
    double sum = 0;
    last = std::min(last, static_cast<int>(rows.size()) - 1);
    for (int i = std::max(first, 0); i <= last; ++i)
        sum += model->index(rows[static_cast<size_t>(i)], column).data().toDouble();
    return sum;
}

} // namespace

double TReportContext::Sum(int column) const
{
    // A sub-list's rows may lie scattered over its model, so they are added one by one; the main
    // rows are contiguous and use the engine's prefix sums.
    if (RowSet)
        return SetSum(ModelPtr, *RowSet, column, RangeFirst, RangeLast);
    return Engine ? Engine->RangeSum(column, RangeFirst, RangeLast) : 0.0;
}

int TReportContext::Count() const
{
    // An empty range is written with its end before its start: 0 to -1 gives 0.
    return std::max(0, RangeLast - RangeFirst + 1);
}

double TReportContext::RunningSum(int column) const
{
    // Runs from the first row whatever the range of the band, so it goes on across groups and
    // pages, while Sum keeps to the range.
    if (RowSet)
        return SetSum(ModelPtr, *RowSet, column, 0, RunningLast);
    return Engine ? Engine->RangeSum(column, 0, RunningLast) : 0.0;
}

const QFont& TReportContext::ReportFont() const
{
    static const QFont fallback;
    return Engine ? Engine->Font() : fallback;
}

TReportEngine::TReportEngine(const TReport& report, int pageCount)
    : Report(report), Model(report.ModelPtr), Levels(static_cast<int>(report.Groups.size()))
{
    Ctx.Engine = this;
    Ctx.ModelPtr = Model;
    Ctx.Pages = pageCount;
    Ctx.Loc = report.Loc;
    const QSizeF sheet = report.PageSetup.PaperSizeMm();
    Body = report.PageSetup.BodyRectMm();
    // Room for the footer is taken off the body of all pages: on A4 with a 10 mm bottom margin and
    // a 6 mm footer the body ends at 297 - 10 - 6 = 281. FinishPage places the footer from there
    // down.
    if (report.PageFooterBand)
        Body.setBottom(sheet.height() - report.PageSetup.MarginsMm().bottom() -
                       report.PageFooterBand->Height());
    // Until a second page shows it, the declared heights of the page's headers.
    FreshTop = Body.top();
    for (const auto* band : {report.PageHeaderBand.get(), report.ColumnHeaderBand.get()})
        if (band)
            FreshTop += band->Height();
    GroupOpen.assign(static_cast<size_t>(Levels), false);
    GroupLastRow.assign(static_cast<size_t>(Levels), -1);
}

double TReportEngine::RangeSum(int column, int first, int last) const
{
    first = std::max(first, 0);
    // The clamped range may be empty, as for an empty report or a page header before the first
    // row; the sum is then 0.
    last = std::min(last, Rows - 1);
    if (!Model || last < first)
        return 0.0;
    auto found = Prefix.find(column);
    // For the values 5, 7 and 9 the entries are 0, 5, 12 and 21, so rows 1 to 2 give 21 - 5 = 16.
    // After the first request a sum costs one subtraction, however long the range is.
    if (found == Prefix.end()) {
        std::vector<double> sums(static_cast<size_t>(Rows) + 1, 0.0);
        for (int row = 0; row < Rows; ++row)
            sums[row + 1] = sums[row] + Model->index(row, column).data().toDouble();
        found = Prefix.emplace(column, std::move(sums)).first;
    }
    return found->second[last + 1] - found->second[first];
}

// Sets the context for a band of the main model: `row` is where values are read, `first` to `last`
// is the range of Sum and Count, and `running` is the last row of the running sum. It also clears
// what a sub-list left behind, so that sums come from the main model again.
void TReportEngine::SetContext(TBandKind kind, int row, int first, int last, int running)
{
    Ctx.ModelPtr = Model;
    Ctx.MasterModel = nullptr;
    Ctx.MasterRowNo = -1;
    Ctx.RowSet = nullptr;
    Ctx.Kind = kind;
    Ctx.CurrentRow = row;
    Ctx.RangeFirst = first;
    Ctx.RangeLast = last;
    Ctx.RunningLast = running;
    Ctx.PageNo = static_cast<int>(Pages.size());
}

void TReportEngine::SetPageContext(TBandKind kind)
{
    // For a footer the range is the rows finished on this page. A header is placed right after
    // PageFirstRow was moved past the last finished row, so its range is empty: after rows 0 to 9,
    // the next header stands on row 9 with the range 10 to 9.
    SetContext(kind, LastPrinted, PageFirstRow, LastPrinted, LastPrinted);
}

void TReportEngine::SetSubContext(TBandKind kind, const TReportSubDetail& sub, int masterRow,
                                  const std::vector<int>& rows, int index, int last)
{
    Ctx.Kind = kind;
    Ctx.ModelPtr = sub.ModelPtr;
    Ctx.MasterModel = Model;
    Ctx.MasterRowNo = masterRow;
    // The address of the caller's list is stored, not a copy, so the list must live as long as
    // this context is used.
    Ctx.RowSet = &rows;
    Ctx.CurrentRow = rows.at(static_cast<size_t>(index));
    // The range runs from the first linked row to `last`: with the current index it gives running
    // totals in the detail bands, with the final index the totals of the whole list.
    Ctx.RangeFirst = 0;
    Ctx.RangeLast = last;
    Ctx.RunningLast = last;
    Ctx.PageNo = static_cast<int>(Pages.size());
}

std::vector<int> TReportEngine::LinkedRows(const TReportSubDetail& sub, int masterRow)
{
    QAbstractItemModel* model = sub.ModelPtr;
    if (!model)
        return {};
    if (sub.MasterColumn >= 0) {
        auto found = SubIndex.find(&sub);
        if (found == SubIndex.end()) {
            std::unordered_map<QString, std::vector<int>> index;
            for (int row = 0; row < model->rowCount(); ++row) {
                const QVariant key = model->index(row, sub.DetailColumn).data();
                // Empty keys are left out on this side and refused on the master side, so two
                // empty keys do not match. Keys are compared as text, so the number 7 matches the
                // text 7.
                if (!IsNull(key))
                    index[key.toString()].push_back(row);
            }
            found = SubIndex.emplace(&sub, std::move(index)).first;
        }
        const QVariant key = Model ? Model->index(masterRow, sub.MasterColumn).data() : QVariant();
        if (IsNull(key))
            return {};
        const auto rows = found->second.find(key.toString());
        return rows == found->second.end() ? std::vector<int>() : rows->second;
    }
    std::vector<int> rows;
    if (!sub.Link)
        return rows;
    // The link function sees the master row in the context and the candidate detail row as its
    // argument. This overwrites the context; PlaceBody sets it again for the next band.
    SetContext(TBandKind::Detail, masterRow, masterRow, masterRow, masterRow);
    for (int row = 0; row < model->rowCount(); ++row)
        if (sub.Link(Ctx, row))
            rows.push_back(row);
    return rows;
}

int TReportEngine::GroupLast(int level, int row) const
{
    // The group goes on while only deeper levels change. With two levels and change levels 0, 2,
    // 1, 2, 0, the outer group from row 0 ends at row 3 and the inner one at row 1.
    int last = row;
    while (last + 1 < Rows && ChangeLevel[last + 1] > level)
        ++last;
    return last;
}

double TReportEngine::KeepWithHeader(int level) const
{
    // The room a group header needs below it, so that it is not left alone at the foot of a page:
    // the headers of the inner groups and one detail row, at their declared heights. Inner headers
    // of 8 mm and a detail of 6 ask for 14.
    double height = Report.DetailBand ? Report.DetailBand->Height() : 0.0;
    for (int inner = level + 1; inner < Levels; ++inner)
        if (const auto& header = Report.Groups[inner]->HeaderBand)
            height += header->Height();
    return height;
}

bool TReportEngine::Visible(const TReportBand& band) const
{
    return !band.Condition || band.Condition(Ctx);
}

TPlacedBand TReportEngine::Build(const TReportBand& band) const
{
    TPlacedBand placed;
    placed.Kind = band.Kind();
    placed.Row = Ctx.CurrentRow;
    placed.Items.reserve(band.Items.size());
    const double declared = band.Height();
    double height = declared;
    for (const auto& element : band.Items) {
        placed.Items.push_back(element->Place(Ctx, Report.BaseFont));
        // The band grows to the lowest bottom among its stretching items; other items reaching
        // below the band do not enlarge it.
        if (element->Stretches())
            height = std::visit(
                [height](const auto& item) {
                    if constexpr (requires { item.Rect; })
                        return std::max(height, item.Rect.bottom());
                    else
                        return height;
                },
                placed.Items.back());
    }
    if (height > declared + Epsilon) {
        // Whatever ends on the band's bottom follows it down.
        for (size_t i = 0; i < band.Items.size(); ++i) {
            // The element's declared rectangle decides, not the placed one, which stretching may
            // have moved already. Both ends of a line are tested apart: an upright one grows and
            // one lying on the bottom moves down. Pictures are left out to keep their proportions.
            const QRectF& rect = band.Items[i]->Geometry();
            std::visit(
                [&](auto& item) {
                    using T = std::decay_t<decltype(item)>;
                    if constexpr (std::is_same_v<T, TPlacedLine>) {
                        if (std::abs(item.Line.y1() - declared) < Epsilon)
                            item.Line.setP1(QPointF(item.Line.x1(), height));
                        if (std::abs(item.Line.y2() - declared) < Epsilon)
                            item.Line.setP2(QPointF(item.Line.x2(), height));
                    } else if constexpr (!std::is_same_v<T, TPlacedImage>) {
                        if (std::abs(rect.bottom() - declared) < Epsilon)
                            item.Rect.setBottom(height);
                    }
                },
                placed.Items[i]);
        }
    }
    placed.Rect = QRectF(0, 0, Body.width(), height);
    return placed;
}

void TReportEngine::Append(TPlacedBand band, double top)
{
    // Turns band coordinates into sheet coordinates. The cursor is left alone; the callers that
    // stack bands move it themselves.
    const QPointF offset(Body.left(), top);
    band.Rect.translate(offset);
    for (TPlacedItem& item : band.Items)
        std::visit(
            [&offset](auto& placed) {
                if constexpr (requires { placed.Line; })
                    placed.Line.translate(offset);
                else
                    placed.Rect.translate(offset);
            },
            item);
    Pages.back().Bands.push_back(std::move(band));
}

// Puts one band of the body on the page: asks whether it shows, honours page breaks, builds it,
// moves it on if it does not fit, and places its child after it. `keepWithNext` is the height that
// must also be free below it, so a header does not part from its first row.
void TReportEngine::PlaceBody(const TReportBand* band, const TSetContext& setContext,
                              double keepWithNext, bool rows)
{
    if (!band)
        return;
    setContext();
    if (!Visible(*band))
        return;
    // Breaks take effect only if the page already has something, so they leave no blank page.
    // NewPageBefore looks at printed rows instead, so a title alone does not trigger it.
    if ((BreakPending && PageHasBody) || (band->BreakBefore && PageHasRows)) {
        NewPage();
        setContext();
    }
    TPlacedBand placed = Build(*band);
    const bool stretches = band->Stretches();
    if (Cursor + placed.Rect.height() + keepWithNext > Body.bottom() + Epsilon) {
        // A band taller than a page continues from here unless too little of the page is left;
        // any other moves to the next page whole.
        const bool splits = stretches && placed.Rect.height() > FreshSpace() + Epsilon;
        // A splitting band starts here if its declared height, or 5 mm if that is less, is still
        // free. A band declared at 1 mm moves on when 3 mm are left and starts here when 8 are. On
        // an empty page there is no move, as the next page would offer no more.
        const double least = std::min(std::max(band->Height(), 5.0), FreshSpace());
        if (PageHasBody && (!splits || Body.bottom() - Cursor < least)) {
            NewPage();
            setContext();
            // Built again because its contents may depend on the page, such as the page number or
            // a sum that starts with the page.
            placed = Build(*band);
        }
    }
    PlaceSplitting(std::move(placed), setContext, stretches);
    PageHasBody = true;
    PageHasRows = PageHasRows || rows;
    BreakPending = false;
    if (band->ChildBand)
        PlaceBody(band->ChildBand.get(), setContext, 0, rows);
    // The wish for a new page is only noted and carried out by the next band, so a break after the
    // last band does not add an empty page. One that was set by the child band is kept.
    BreakPending = BreakPending || band->BreakAfter;
}

void TReportEngine::PlaceSplitting(TPlacedBand placed, const TSetContext& setContext, bool splits)
{
    for (;;) {
        const double space = Body.bottom() - Cursor;
        const double height = placed.Rect.height();
        // With under 1 mm left the band is appended whole: a cut there would move almost nothing,
        // and a page filled by its headers would lead to page after page.
        if (!splits || height <= space + Epsilon || space < 1.0) {
            Append(std::move(placed), Cursor);
            Cursor += height;
            return;
        }
        TPlacedBand rest = SplitBand(placed, space);
        if (rest.Rect.height() >= height - Epsilon) {
            // Nothing could be moved on: an image or a fixed cell as tall as the page.
            Append(std::move(rest), Cursor);
            Cursor += height;
            return;
        }
        Append(std::move(placed), Cursor);
        // The upper part fills the page to the end of the body; for a band of 600 mm with 200 mm
        // free, 400 mm or a little more go on to the following pages.
        Cursor += space;
        PageHasBody = true;
        NewPage();
        if (setContext)
            setContext();
        // The rest is not built again: its values are those of the page where the band began,
        // including a page number printed in it.
        placed = std::move(rest);
    }
}

void TReportEngine::PlaceSubDetails(int row)
{
    for (const auto& sub : Report.SubDetails) {
        // A row without linked rows prints neither header nor footer of the sub-list. The list
        // stays alive in this scope while its bands are placed, as the context points to it.
        const std::vector<int> rows = LinkedRows(*sub, row);
        if (rows.empty())
            continue;
        const TReportSubDetail& list = *sub;
        const int last = static_cast<int>(rows.size()) - 1;
        // Keeps the sub-list's header together with its first row.
        const double keep = list.DetailBand ? list.DetailBand->Height() : 0.0;
        PlaceBody(
            list.HeaderBand.get(),
            [&, this] { SetSubContext(TBandKind::SubHeader, list, row, rows, 0, last); }, keep);
        for (int i = 0; i <= last; ++i)
            PlaceBody(
                list.DetailBand.get(),
                [&, i, this] { SetSubContext(TBandKind::SubDetail, list, row, rows, i, i); }, 0);
        PlaceBody(
            list.FooterBand.get(),
            [&, this] { SetSubContext(TBandKind::SubFooter, list, row, rows, last, last); }, 0);
    }
}

void TReportEngine::RepeatGroupHeaders()
{
    for (int level = 0; level < Levels; ++level) {
        const TReportBand* header = Report.Groups[level]->HeaderBand.get();
        // A group is marked open only after its header has been placed, so a header that itself
        // moved to this page is not printed twice. A footer that moves still finds its group open
        // and gets the header above it.
        if (!GroupOpen[level] || !header || !header->Repeat)
            continue;
        const int first = GroupFirst[level];
        // The range is the whole group, as for the first printing, so sums and counts in the
        // repeated header agree with the original.
        SetContext(TBandKind::GroupHeader, first, first, GroupLastRow[level], LastPrinted);
        if (!Visible(*header))
            continue;
        TPlacedBand placed = Build(*header);
        const double height = placed.Rect.height();
        // Appended without asking for room: a page break here would start another page from within
        // StartPage.
        Append(std::move(placed), Cursor);
        Cursor += height;
    }
}

void TReportEngine::StartPage()
{
    Pages.emplace_back();
    Cursor = Body.top();
    PageHasBody = false;
    PageHasRows = false;
    BreakPending = false;
    // The page's range begins with the first row not finished yet. This has to come before the
    // headers are placed, as their context reads it.
    PageFirstRow = LastPrinted + 1;
    const bool first = Pages.size() == 1;
    // Page and column headers with their child bands; a hidden band hides its children.
    auto placeFixed = [this](const TReportBand* band, const TSetContext& setContext) {
        for (; band; band = band->ChildBand.get()) {
            setContext();
            if (!Visible(*band))
                return;
            TPlacedBand placed = Build(*band);
            const double height = placed.Rect.height();
            Append(std::move(placed), Cursor);
            Cursor += height;
        }
    };
    if (!first || Report.HeaderOnFirstPage)
        placeFixed(Report.PageHeaderBand.get(), [this] { SetPageContext(TBandKind::PageHeader); });
    // The title stands on row 0, or on no row when there are none, and its sums cover the whole
    // report. It does not count as printed rows. Placing it may start further pages, and then
    // StartPage runs again inside this call.
    if (first && Report.TitleBand) {
        // A long title continues on the next pages, which have their column headers already.
        PlaceBody(
            Report.TitleBand.get(),
            [this] { SetContext(TBandKind::Title, Rows > 0 ? 0 : -1, 0, Rows - 1, -1); }, 0, false);
        if (Pages.size() > 1)
            return;
    }
    // When the title asks for a new page after itself, the column header is left out below it; the
    // page that follows brings its own.
    if (!BreakPending)
        placeFixed(Report.ColumnHeaderBand.get(),
                   [this] { SetPageContext(TBandKind::ColumnHeader); });
    if (!first) {
        // From here on the measured height of the headers replaces the declared one. It is taken
        // before group headers are repeated, as these differ from page to page.
        FreshTop = Cursor;
        RepeatGroupHeaders();
    }
}

void TReportEngine::FinishPage(bool last)
{
    const TReportBand* footer = Report.PageFooterBand.get();
    // A report of a single page counts that page as the last, so its footer is left out too when
    // last-page footers are off.
    if (!footer || (last && !Report.FooterOnLastPage))
        return;
    SetPageContext(TBandKind::PageFooter);
    if (Visible(*footer))
        Append(Build(*footer), Body.bottom());
}

void TReportEngine::NewPage()
{
    // The footer goes first: it needs the finished page's rows and number, both of which StartPage
    // changes.
    FinishPage(false);
    StartPage();
}

std::vector<TReportPage> TReportEngine::Run()
{
    if (Model) {
        // Models that load on demand report just the rows fetched so far. They are read to the end
        // first, because row count, groups and sums are fixed before the first band is placed.
        while (Model->canFetchMore(QModelIndex()))
            Model->fetchMore(QModelIndex());
        Rows = Model->rowCount();
    }
    for (const auto& sub : Report.SubDetails)
        if (QAbstractItemModel* model = sub->ModelPtr)
            while (model->canFetchMore(QModelIndex()))
                model->fetchMore(QModelIndex());

    ChangeLevel.assign(static_cast<size_t>(Rows), Levels);
    GroupFirst.assign(static_cast<size_t>(Levels), 0);
    if (Levels > 0) {
        std::vector<QVariant> previous(static_cast<size_t>(Levels));
        for (int row = 0; row < Rows; ++row) {
            SetContext(TBandKind::GroupHeader, row, row, row, row);
            // The first row opens the groups of all levels. For the keys (A, 1), (A, 2), (B, 2)
            // the change levels are 0, 1, 0: in the last row the inner key is the same, but the
            // outer change starts a new inner group as well.
            int changed = row == 0 ? 0 : Levels;
            for (int level = 0; level < Levels; ++level) {
                QVariant key = Report.Groups[level]->Key(Ctx);
                if (changed == Levels && key != previous[level])
                    changed = level;
                // The keys of all levels are stored even after a change is found; otherwise the
                // next row would be compared with an older one.
                previous[level] = std::move(key);
            }
            ChangeLevel[row] = changed;
        }
    }

    StartPage();
    auto footers = [this](int downTo, int lastRow) {
        // Closes groups from the innermost outwards, so subtotals stand before the totals that
        // contain them. The row in the context is the last of the ended group, not the new row
        // that ended it.
        for (int level = Levels - 1; level >= downTo; --level) {
            const int first = GroupFirst[level];
            PlaceBody(
                Report.Groups[level]->FooterBand.get(),
                [=, this] { SetContext(TBandKind::GroupFooter, lastRow, first, lastRow, lastRow); },
                0);
            GroupOpen[level] = false;
        }
    };
    for (int row = 0; row < Rows; ++row) {
        const int changed = ChangeLevel[row];
        if (row > 0)
            footers(changed, row - 1);
        for (int level = changed; level < Levels; ++level) {
            GroupFirst[level] = row;
            const int last = GroupLast(level, row);
            GroupLastRow[level] = last;
            // Closes this level and the ones inside it, so a page break before the new header does
            // not repeat a header of the group that has ended.
            std::fill(GroupOpen.begin() + level, GroupOpen.end(), false);
            PlaceBody(
                Report.Groups[level]->HeaderBand.get(),
                [=, this] { SetContext(TBandKind::GroupHeader, row, row, last, row - 1); },
                KeepWithHeader(level));
            GroupOpen[level] = true;
        }
        // The range starts with the page's first row, which is read each time the context is set.
        // If the row moves to a new page, Count starts again at 1; the third row of a page gets 3.
        PlaceBody(
            Report.DetailBand.get(),
            [=, this] { SetContext(TBandKind::Detail, row, PageFirstRow, row, row); }, 0);
        // Set after the detail band is placed, so a page break caused by this row leaves it out of
        // the old page's totals.
        LastPrinted = row;
        PlaceSubDetails(row);
    }
    // Ends the groups still open after the last row. The summary comes later, so no group header
    // is repeated above it on a new page.
    if (Rows > 0)
        footers(0, Rows - 1);
    PlaceBody(
        Report.SummaryBand.get(),
        [this] { SetContext(TBandKind::Summary, Rows - 1, 0, Rows - 1, Rows - 1); }, 0);
    FinishPage(true);
    return std::move(Pages);
}

TReportDocument TReport::Build() const
{
    // Page footers may print the page count: lay out again until the count holds.
    int pageCount = 1;
    std::vector<TReportPage> pages;
    // A report of three pages is laid out twice: the first pass assumes 1 and finds 3, the second
    // confirms 3. The limit ends the loop when the count itself changes the layout back and forth;
    // the last pass is then used. Conditions, keys and colour functions run in each pass and so
    // have to give the same answers again.
    for (int pass = 0; pass < 4; ++pass) {
        pages = TReportEngine(*this, pageCount).Run();
        if (static_cast<int>(pages.size()) == pageCount)
            break;
        pageCount = static_cast<int>(pages.size());
    }
    return TReportDocument(PageSetup, std::move(pages));
}

// Takes over finished pages with their texts already formatted and their rich text cloned, so the
// document does not go back to the model or the bands.
TReportDocument::TReportDocument(TPageSetup setup, std::vector<TReportPage> pages)
    : PageSetup(std::move(setup)), PageList(std::move(pages))
{}
