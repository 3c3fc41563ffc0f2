#pragma once

// Banded reports: the print forms of the system (invoices, tickets, client cards, warehouse forms,
// statistics) are described as bands of elements over a QAbstractItemModel and laid out into pages
// in millimetres. The laid-out document paints to a printer, the print preview, a PDF file or an
// image, and exports its text to plain text, HTML and CSV.
//
//     TReport r;
//     r.SetModel(&model);
//     r.Title(12).Cell(0, r.Width(), "Счет № 15").Bold().Size(14).Center();
//     auto& head = r.ColumnHeader(6);
//     head.Cell(0, 100, "Услуга").Frame();
//     head.Cell(100, 30, "Сумма").Frame().Center();
//     auto& row = r.Detail(5);
//     row.Field(1, 0, 100).Frame().Stretch();
//     row.Field(4, 100, 30).Frame().Money().Right();
//     r.Summary(6).Sum(4, 100, 30).Money().Right().Bold();
//     r.PageFooter(5).Cell(0, r.Width(), TValue::PageNumber()).Right();
//     r.Build().ShowPreview(this);
//
// Coordinates of elements are millimetres from the band's top-left corner; the band spans the page
// between the left and right margins (TReport::Width()).
//
// Stretching: a text cell or rich text marked Stretch() grows its band to fit the text. When a band
// grows, every element whose bottom lies on the band's bottom follows it down, so that the frames
// of a table row stay one height.
//
// Order on a page: page header, title (first page only), column header, the body (group headers,
// detail rows with their child bands and sub-lists, group footers, summary), page footer at the
// bottom. A body band that does not fit above the page footer moves to the next page whole; a
// group header moves along with the first row of its group. The page footer keeps the height it
// is given: the body ends at its top.
//
// Long bands: a band with stretching elements (rich text, stretching text cells) that is taller
// than a page continues on the following pages, each with its page header, column header and page
// footer. Rich text breaks between lines, text cells between lines of their text; frames and
// lines that cross the break are cut there. A group header marked RepeatOnNewPage() prints again
// at the top of every page its group continues on.
//
// Sub-lists: SubDetail() prints, under every detail row, the rows of a second model linked to it
// (by a key column or a condition), with a header and a footer of its own whose Sum() covers the
// linked rows of that master row only.
//
// Page numbers: a report whose pages are more than one is laid out again with the count known,
// so "Стр. N из M" holds on every page.

#include <QAbstractItemModel>
#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QTextDocument;
class QWidget;

class TReportEngine;

enum class TBandKind {
    Title,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    Detail,
    GroupFooter,
    Summary,
    PageFooter,
    SubHeader,
    SubDetail,
    SubFooter,
    Child
};

enum class TBorder { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
Q_DECLARE_FLAGS(TBorders, TBorder)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBorders)

// What a band sees while it is being laid out: the current row of the model, the page, and sums
// over the rows that the band covers.
class TReportContext
{
public:
    QAbstractItemModel* Model() const { return ModelPtr; }
    // The current model row: the row itself in a detail band, the group's first row in a group
    // header and its last row in a group footer, the first row in the title, the last row in the
    // summary and the last printed row in page bands; -1 when there is none.
    int Row() const { return CurrentRow; }
    QVariant Value(int column, int role = Qt::DisplayRole) const;
    TBandKind Band() const { return Kind; }
    int Page() const { return PageNo; }
    int PageCount() const { return Pages; }
    // Sum and count over the rows the band covers: the group in group bands, every row in the
    // title and summary, the rows of the current page so far in detail and page bands. Sums add
    // up the display values read as numbers, and count rows that PrintIf() hides as well.
    double Sum(int column) const;
    int Count() const;
    // Sum over the rows from the first one up to the current row (the last printed one in page
    // bands): running totals and "carried over" lines in page headers.
    double RunningSum(int column) const;
    const QLocale& Locale() const { return Loc; }
    const QFont& ReportFont() const;
    // In the bands of a sub-list: the master row the linked rows belong to (-1 elsewhere) and a
    // value of it; Model() and Row() are the sub-list's.
    int MasterRow() const { return MasterRowNo; }
    QVariant MasterValue(int column, int role = Qt::DisplayRole) const;

private:
    friend class TReportEngine;
    const TReportEngine* Engine = nullptr;
    QAbstractItemModel* ModelPtr = nullptr;
    QAbstractItemModel* MasterModel = nullptr;
    int MasterRowNo = -1;
    // Sub-list bands: the linked rows, and the range of them the band covers (indexes into it).
    const std::vector<int>* RowSet = nullptr;
    TBandKind Kind = TBandKind::Title;
    int CurrentRow = -1;
    int PageNo = 0;
    int Pages = 0;
    int RangeFirst = 0;
    int RangeLast = -1;
    int RunningLast = -1;
    QLocale Loc;
};

// What a text cell shows: a fixed text, a model column of the current row, or a value computed
// from the context. A cell formats the value with its formatter (TReportText::Format).
class TValue
{
public:
    using TFn = std::function<QVariant(const TReportContext&)>;

    TValue() = default;
    TValue(const QString& text);
    TValue(const char* text);
    template <typename F>
    requires std::invocable<const F&, const TReportContext&> TValue(F fn)
        : Fn([fn = std::move(fn)](const TReportContext& ctx) { return QVariant(fn(ctx)); })
    {}

    static TValue Column(int column, int role = Qt::DisplayRole);
    static TValue Sum(int column);
    static TValue Count();
    // "%1" is the page number, "%2" the page count.
    static TValue PageNumber(const QString& pattern = QStringLiteral("Стр. %1 из %2"));

    QVariant Evaluate(const TReportContext& ctx) const;

private:
    TFn Fn;
};

using TFormatFn = std::function<QString(const QVariant&, const QLocale&)>;

// Ready formatters for cells. Null values print as empty text.
struct TFormat
{
    // Two decimals (or as asked), with the report locale's separators.
    static TFormatFn Money(int decimals = 2);
    // Fixed decimals, no thousands separator.
    static TFormatFn Number(int decimals);
    static TFormatFn Date(const QString& pattern = QStringLiteral("dd.MM.yyyy"));
    // What a cell prints without a formatter: dates as dd.MM.yyyy, whole numbers as they are,
    // fractions in the shortest form with the locale's decimal point.
    static QString Default(const QVariant& value, const QLocale& locale);
};

// ---- Laid-out pages: what the painter and the exports work from. Millimetres from the paper's
// top-left corner.

struct TPlacedText
{
    QRectF Rect;
    QString Text;
    QFont Font;
    Qt::Alignment Align;
    bool WordWrap = false;
    TBorders Borders;
    double BorderWidth = 0;
    double Padding = 0;
    QColor Color;
    QColor Background;
};

struct TPlacedRichText
{
    QRectF Rect;
    // Laid out for painting; shared between copies of the document.
    std::shared_ptr<QTextDocument> Document;
    // The part of the document shown here, in millimetres from its top: a band that continues on
    // the next page shows its document in slices. Length < 0: to the end.
    double Offset = 0;
    double Length = -1;

    bool Whole() const { return Offset <= 0 && Length < 0; }
    // The text of the lines within the slice.
    QString SliceText() const;
};

struct TPlacedImage
{
    QRectF Rect; // where the image goes, its aspect kept
    QImage Image;
};

struct TPlacedLine
{
    QLineF Line;
    double Width = 0;
    QColor Color;
};

struct TPlacedBox
{
    QRectF Rect;
    double Width = 0; // 0: no frame
    QColor Color;
    QColor Fill;
};

using TPlacedItem =
    std::variant<TPlacedText, TPlacedRichText, TPlacedImage, TPlacedLine, TPlacedBox>;

struct TPlacedBand
{
    TBandKind Kind = TBandKind::Detail;
    int Row = -1; // the context row the band was laid out for
    QRectF Rect;
    std::vector<TPlacedItem> Items;
};

struct TReportPage
{
    std::vector<TPlacedBand> Bands;
};

// ---- Page set-up.

enum class TPaper { A3, A4, A5, Custom };

class TPageSetup
{
public:
    TPageSetup& Paper(TPaper paper);
    // Portrait width and height; Landscape() turns the sheet.
    TPageSetup& CustomSize(double widthMm, double heightMm);
    TPageSetup& Portrait();
    TPageSetup& Landscape();
    TPageSetup& Margins(double leftMm, double topMm, double rightMm, double bottomMm);
    TPageSetup& Margins(double allMm);
    TPageSetup& Copies(int copies);
    TPageSetup& JobTitle(const QString& title);

    TPaper PaperKind() const { return PaperId; }
    bool IsLandscape() const { return LandscapeOn; }
    const QMarginsF& MarginsMm() const { return MarginMm; }
    int CopyCount() const { return CopyNumber; }
    const QString& Title() const { return Job; }

    // The sheet as it lies: landscape swaps width and height.
    QSizeF PaperSizeMm() const;
    // The area between the margins.
    QRectF BodyRectMm() const;
    // For printers and PDF: the sheet without margins, so that painting starts at the paper's
    // corner and the margins are the report's own.
    QPageLayout PageLayout() const;

private:
    TPaper PaperId = TPaper::A4;
    QSizeF CustomMm{210, 297};
    bool LandscapeOn = false;
    QMarginsF MarginMm{10, 10, 10, 10};
    int CopyNumber = 1;
    QString Job;
};

// ---- Elements.

class TReportElement
{
public:
    explicit TReportElement(const QRectF& rect) : Rect(rect) {}
    virtual ~TReportElement() = default;
    TReportElement(const TReportElement&) = delete;
    TReportElement& operator=(const TReportElement&) = delete;

    const QRectF& Geometry() const { return Rect; }

protected:
    friend class TReportEngine;
    friend class TReportBand;
    // The element for the context, in band coordinates; a stretching one may come out taller.
    virtual TPlacedItem Place(const TReportContext& ctx, const QFont& reportFont) const = 0;
    virtual bool Stretches() const { return false; }

    QRectF Rect;
};

struct TTextStyle
{
    std::optional<QFont> Font; // the report's font when unset
    double PointSize = 0;      // 0: the font's own size
    std::optional<bool> Bold;
    std::optional<bool> Italic;
    std::optional<bool> Underline;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    bool WordWrap = false;
    bool Stretch = false;
    TBorders Borders;
    double BorderWidth = 0.2;
    double Padding = 0.5;
    QColor Color = Qt::black;
    QColor Background;
};

class TReportText final : public TReportElement
{
public:
    TReportText(const QRectF& rect, TValue value);

    TReportText& Font(const QFont& font);
    TReportText& Size(double points);
    TReportText& Bold(bool on = true);
    TReportText& Italic(bool on = true);
    TReportText& Underline(bool on = true);
    TReportText& Align(Qt::Alignment align);
    TReportText& Left();
    TReportText& Center();
    TReportText& Right();
    TReportText& Top();
    TReportText& Wrap(bool on = true);
    // Word-wraps and grows the band to fit the text.
    TReportText& Stretch(bool on = true);
    TReportText& Frame(TBorders borders = TBorder::All, double widthMm = 0.2);
    TReportText& Padding(double mm);
    TReportText& Color(const QColor& color);
    TReportText& Fill(const QColor& color);
    TReportText& Format(TFormatFn format);
    // Text and fill colours chosen for each row as it prints (a mark); none keeps the style's.
    struct TColors
    {
        QColor Text, Fill;
    };
    using TColorsFn = std::function<std::optional<TColors>(const TReportContext&)>;
    TReportText& ColorsBy(TColorsFn colors);
    TReportText& Money(int decimals = 2);
    TReportText& Number(int decimals);
    TReportText& Date(const QString& pattern = QStringLiteral("dd.MM.yyyy"));

    const TTextStyle& Style() const { return TextStyle; }
    QFont ResolvedFont(const QFont& reportFont) const;

protected:
    TPlacedItem Place(const TReportContext& ctx, const QFont& reportFont) const override;
    bool Stretches() const override { return TextStyle.Stretch; }

private:
    TValue Source;
    TFormatFn Formatter;
    TColorsFn Colors;
    TTextStyle TextStyle;
};

class TReportRichText final : public TReportElement
{
public:
    using TSource = std::function<std::shared_ptr<const QTextDocument>(const TReportContext&)>;

    TReportRichText(const QRectF& rect, TSource source);
    // Grows the band to the document's height.
    TReportRichText& Stretch(bool on = true);

protected:
    TPlacedItem Place(const TReportContext& ctx, const QFont& reportFont) const override;
    bool Stretches() const override { return StretchOn; }

private:
    TSource Source;
    bool StretchOn = false;
};

class TReportImage final : public TReportElement
{
public:
    using TSource = std::function<QImage(const TReportContext&)>;

    TReportImage(const QRectF& rect, TSource source);
    // Where the scaled image sits in its rectangle; centred by default.
    TReportImage& Align(Qt::Alignment align);

protected:
    TPlacedItem Place(const TReportContext& ctx, const QFont& reportFont) const override;

private:
    TSource Source;
    Qt::Alignment Alignment = Qt::AlignCenter;
};

class TReportShape final : public TReportElement
{
public:
    // A line from the rectangle's top-left to its bottom-right corner, or a box.
    enum class TKind { Line, Box };

    TReportShape(TKind kind, const QRectF& rect, double widthMm);
    TReportShape& Color(const QColor& color);
    TReportShape& Fill(const QColor& color);

protected:
    TPlacedItem Place(const TReportContext& ctx, const QFont& reportFont) const override;

private:
    TKind Kind;
    double Width;
    QColor LineColor = Qt::black;
    QColor FillColor;
};

// ---- Bands and groups.

class TReportBand
{
public:
    using TCondition = std::function<bool(const TReportContext&)>;

    TReportBand(TBandKind kind, double heightMm);
    ~TReportBand();

    TBandKind Kind() const { return BandKind; }
    double Height() const { return HeightMm; }
    TReportBand& SetHeight(double heightMm);
    // Start the band on a fresh page (body bands only).
    TReportBand& NewPageBefore(bool on = true);
    // Start whatever follows the band on a fresh page.
    TReportBand& NewPageAfter(bool on = true);
    // The band prints only where the condition holds.
    TReportBand& PrintIf(TCondition condition);
    // Group headers: printed again at the top of each page the group continues on.
    TReportBand& RepeatOnNewPage(bool on = true);
    bool RepeatsOnNewPage() const { return Repeat; }
    // A band printed right after this one, wherever and whenever this one prints, with the same
    // row and sums; made on the first call.
    TReportBand& Child(double heightMm);
    // True when an element may make the band taller than declared.
    bool Stretches() const;

    TReportText& Text(const QRectF& rect, TValue value);
    // A text over the band's whole height.
    TReportText& Cell(double x, double width, TValue value);
    TReportText& Field(int column, double x, double width);
    TReportText& Sum(int column, double x, double width);

    // The document is cloned for every layout: it is not changed and may be shared.
    TReportRichText& RichText(const QRectF& rect, std::shared_ptr<const QTextDocument> document);
    // The document is not owned and must outlive the report's layouts.
    TReportRichText& RichText(const QRectF& rect, const QTextDocument* document);
    TReportRichText& Html(const QRectF& rect, TValue html);

    TReportImage& Image(const QRectF& rect, const QImage& image);
    TReportImage& Image(const QRectF& rect, TReportImage::TSource image);

    TReportShape& Line(double x1, double y1, double x2, double y2, double widthMm = 0.2);
    TReportShape& Box(const QRectF& rect, double widthMm = 0.2);

    const std::vector<std::unique_ptr<TReportElement>>& Elements() const { return Items; }

private:
    friend class TReportEngine;
    template <typename T, typename... Args> T& Add(Args&&... args);

    TBandKind BandKind;
    double HeightMm;
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool Repeat = false;
    TCondition Condition;
    std::vector<std::unique_ptr<TReportElement>> Items;
    std::unique_ptr<TReportBand> ChildBand;
};

class TReportGroup
{
public:
    using TKey = std::function<QVariant(const TReportContext&)>;

    explicit TReportGroup(TKey key);

    // Printed before the group's first row. Like the report's bands, made on the first call.
    TReportBand& Header(double heightMm);
    // Printed after the group's last row; Sum() covers the group.
    TReportBand& Footer(double heightMm);

private:
    friend class TReportEngine;
    TKey Key;
    std::unique_ptr<TReportBand> HeaderBand;
    std::unique_ptr<TReportBand> FooterBand;
};

// The rows of a second model printed under each detail row of the report: the material norms of a
// service, the standards of a diagnosis. In its bands the context's model is the sub-list's,
// Row() its row and MasterValue() reads the master row; Sum() and Count() cover the rows linked
// to the master row (up to the current one in the detail band).
class TReportSubDetail
{
public:
    // Whether a row of the sub-list's model belongs to the master row of the context.
    using TLink = std::function<bool(const TReportContext& master, int row)>;

    TReportSubDetail(QAbstractItemModel* model, TLink link);
    TReportSubDetail(QAbstractItemModel* model, int masterColumn, int detailColumn);

    QAbstractItemModel* Model() const { return ModelPtr; }
    // Printed before and after the linked rows; left out with no linked rows.
    TReportBand& Header(double heightMm);
    TReportBand& Detail(double heightMm);
    TReportBand& Footer(double heightMm);

private:
    friend class TReportEngine;
    QAbstractItemModel* ModelPtr;
    TLink Link;
    int MasterColumn = -1; // a key link: equal display values
    int DetailColumn = -1;
    std::unique_ptr<TReportBand> HeaderBand;
    std::unique_ptr<TReportBand> DetailBand;
    std::unique_ptr<TReportBand> FooterBand;
};

// ---- The laid-out report.

class TReportDocument
{
public:
    TReportDocument(TPageSetup setup, std::vector<TReportPage> pages);

    const TPageSetup& Setup() const { return PageSetup; }
    int PageCount() const { return static_cast<int>(PageList.size()); }
    const std::vector<TReportPage>& Pages() const { return PageList; }

    // Paints one page; the painter's origin is the paper's corner, its scale the device's DPI.
    void PaintPage(QPainter& painter, int index) const;
    QImage RenderPage(int index, int dpi = 96) const;

    // Sets the printer's paper, copies and job title and prints every page.
    bool Print(QPrinter& printer) const;
    bool ExportPdf(const QString& fileName) const;

    // One line per band row, cells in x order.
    QString ToText() const;
    QString ToHtml() const;
    QString ToCsv() const;
    // PDF, text, HTML or CSV by the file's suffix (.pdf, .txt, .html/.htm, .csv).
    bool SaveAs(const QString& fileName) const;

    // A preview owned by the caller (a parent given must outlive it). It holds its own copy of the
    // pages, so the report and its model may go before it does.
    std::unique_ptr<QPrintPreviewDialog> CreatePreview(QWidget* parent = nullptr) const;
    int ShowPreview(QWidget* parent = nullptr) const;

private:
    void ApplyPageLayout(QPrinter& printer) const;
    bool PaintAll(QPrinter& printer) const;

    TPageSetup PageSetup;
    std::vector<TReportPage> PageList;
};

// ---- The report.

class TReport
{
public:
    TReport();
    ~TReport();
    TReport(TReport&&) noexcept;
    TReport& operator=(TReport&&) noexcept;
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    TPageSetup& Page() { return PageSetup; }
    const TPageSetup& Page() const { return PageSetup; }
    // Width of the bands: the paper between the margins.
    double Width() const { return PageSetup.BodyRectMm().width(); }

    // Detail rows come from the model; the report does not own it. Models that fetch lazily are
    // fetched to the end.
    TReport& SetModel(QAbstractItemModel* model);
    QAbstractItemModel* Model() const { return ModelPtr; }
    TReport& SetFont(const QFont& font);
    const QFont& Font() const { return BaseFont; }
    // For formatters: decimal and thousands separators. The C locale by default.
    TReport& SetLocale(const QLocale& locale);
    const QLocale& Locale() const { return Loc; }
    TReport& SetPageHeaderOnFirstPage(bool on);
    TReport& SetPageFooterOnLastPage(bool on);

    // The band of that kind, made on the first call; a later call sets its height and returns
    // the same band.
    TReportBand& Title(double heightMm);
    TReportBand& PageHeader(double heightMm);
    TReportBand& ColumnHeader(double heightMm);
    TReportBand& Detail(double heightMm);
    TReportBand& Summary(double heightMm);
    TReportBand& PageFooter(double heightMm);

    // Groups nest in the order they are added: the first one is the outermost. A group starts
    // wherever its key or the key of an outer group changes.
    TReportGroup& Group(int column);
    TReportGroup& Group(TReportGroup::TKey key);

    // Sub-lists print under each detail row in the order they are added. The models are not
    // owned; lazy ones are fetched to the end.
    TReportSubDetail& SubDetail(QAbstractItemModel* model, int masterColumn, int detailColumn);
    TReportSubDetail& SubDetail(QAbstractItemModel* model, TReportSubDetail::TLink link);

    TReportDocument Build() const;

private:
    friend class TReportEngine;

    TPageSetup PageSetup;
    QAbstractItemModel* ModelPtr = nullptr;
    QFont BaseFont;
    QLocale Loc;
    bool HeaderOnFirstPage = true;
    bool FooterOnLastPage = true;
    std::unique_ptr<TReportBand> TitleBand;
    std::unique_ptr<TReportBand> PageHeaderBand;
    std::unique_ptr<TReportBand> ColumnHeaderBand;
    std::unique_ptr<TReportBand> DetailBand;
    std::unique_ptr<TReportBand> SummaryBand;
    std::unique_ptr<TReportBand> PageFooterBand;
    std::vector<std::unique_ptr<TReportGroup>> Groups;
    std::vector<std::unique_ptr<TReportSubDetail>> SubDetails;
};

// ---- The printed list of a grid window.

struct TListColumn
{
    TListColumn(int column, QString title = {}, double widthMm = 0,
                Qt::Alignment align = Qt::AlignLeft, TFormatFn format = {})
        : Column(column), Title(std::move(title)), Width(widthMm), Align(align),
          Format(std::move(format))
    {}

    int Column = 0;
    QString Title;    // the model's header when empty
    double Width = 0; // 0: an equal share of what the other columns leave
    Qt::Alignment Align = Qt::AlignLeft;
    TFormatFn Format;
};

// A cell that a spreadsheet would take for a formula ("=", "+", "-", "@" first, or a tab or a
// carriage return) and that is no number gets a leading apostrophe: it then shows as text. Every
// export of cells (CSV, the lists' text, the audit's text) writes its cells through it.
QString CsvNeutral(const QString& text);

// Title, column headers on every page, one framed row per model row and "Стр. N из M" at the
// bottom; no summary of its own (a print that counts or totals its rows adds its summary band).
// Without columns every model column is printed. Columns wider than the page are narrowed in
// proportion.
TReport MakeListReport(QAbstractItemModel* model, const QString& title,
                       std::vector<TListColumn> columns = {}, const TPageSetup& page = {});
