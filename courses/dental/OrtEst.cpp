/*
 * Scores the difficulty of an orthodontic treatment and turns the total of points into months,
 * visits and labour units. A radio button, tick box or typed number goes through SetValue straight
 * into the current row of the data module's UdiOreQuery, so that row, not the widgets, holds the
 * answers. CalcAllBtnClick copies the row into a hash, lets CalcOrtEstimate work on it, writes
 * back what changed and redraws with ShowValues. The row must be ready before the form is shown,
 * because showEvent reads it. OpenOrtEstimate looks up the course's estimate and chooses between
 * insert and update.
 */
#include "courses/dental/OrtEst.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Localization.h"
#include "courses/data/OrdsData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Months, visits and labour units by the total of points. The visits are kept as the scale
// gives them, 27 at 17 and 62 at 60 included.
constexpr int DurationTable[76][3] = {
    {0, 0, 0},     {1, 2, 3},     {1, 3, 5},     {2, 5, 7},     {3, 6, 9},     {3, 7, 11},
    {4, 9, 13},    {4, 10, 15},   {5, 11, 17},   {6, 13, 19},   {6, 14, 21},   {7, 15, 22},
    {7, 17, 24},   {8, 18, 25},   {8, 19, 27},   {9, 20, 28},   {9, 21, 29},   {10, 27, 31},
    {11, 24, 32},  {11, 25, 33},  {12, 25, 34},  {12, 27, 35},  {13, 28, 36},  {13, 29, 37},
    {14, 30, 38},  {14, 31, 39},  {15, 32, 40},  {15, 33, 41},  {16, 34, 42},  {16, 34, 43},
    {17, 35, 44},  {18, 36, 45},  {18, 37, 46},  {19, 38, 47},  {19, 38, 47},  {20, 39, 48},
    {20, 40, 49},  {21, 41, 50},  {21, 41, 51},  {22, 42, 52},  {22, 43, 53},  {23, 44, 54},
    {23, 44, 55},  {24, 44, 56},  {24, 45, 57},  {25, 46, 59},  {25, 46, 60},  {26, 46, 61},
    {26, 47, 62},  {27, 48, 64},  {27, 48, 65},  {28, 48, 67},  {28, 49, 68},  {29, 49, 70},
    {29, 50, 72},  {30, 50, 73},  {30, 50, 75},  {31, 51, 77},  {31, 51, 79},  {32, 51, 81},
    {32, 62, 83},  {33, 52, 86},  {33, 52, 88},  {34, 52, 90},  {34, 52, 93},  {35, 53, 96},
    {35, 53, 98},  {36, 53, 101}, {36, 53, 104}, {37, 54, 107}, {38, 54, 111}, {38, 54, 114},
    {38, 54, 118}, {39, 54, 121}, {40, 54, 125}, {40, 54, 129},
};

// Builds the QString key under which a column is found in the hashes, the widget maps and the
// query.
QString C(const char* column)
{
    return QLatin1String(column);
}

// Value is both the points stored in the column and the id of the radio button, so it must be
// unique within one list of choices.
struct TChoice
{
    const char* Text;
    int Value;
};
// Upper and Lower are null in rows that are scored once, and there the choices write Total
// directly. With both set, the choices write the two parts and CalcOrtEstimate fills Total.
struct TScoredRow
{
    const char* Caption;
    const char* Upper; // ORE_n1
    const char* Lower; // ORE_n2
    const char* Total; // ORE_nS
    QList<TChoice> Choices;
};
// Must stay above FormRows and BiteRows: both copy it while they are initialised, and objects in
// one source file are initialised in the order of their definitions.
const QList<TChoice> Reactivity{
    {"очень благоприятная (1)", 1}, {"хорошая (3)", 3}, {"неблагоприятная (5)", 5}};
const QList<TScoredRow> FormRows{
    {"Число зубов или группа зубов, подлежащих перемещению",
     "ORE_11",
     "ORE_12",
     "ORE_1S",
     {{"1-2 зуба (1)", 1}, {"I группа зубов (2)", 2}, {"все группы зубов", 3}}},
    {"Величина перемещения в миллиметрах",
     "ORE_21",
     "ORE_22",
     "ORE_2S",
     {{"1 - 3 мм (1)", 1}, {"3 - 5 мм (3)", 3}, {"5 мм и более", 5}}},
    {"Вид и направление необходимого перемещения",
     "ORE_31",
     "ORE_32",
     "ORE_3S",
     {{"с благоприят. наклоном (1)", 1},
      {"с неблагопр. наклоном (3)", 3},
      {"корпусные перемещения", 5}}},
    {"Используемая опора",
     "ORE_41",
     "ORE_42",
     "ORE_4S",
     {{"реципрокная (1)", 1}, {"стационарная (5)", 5}}},
    {"Реактивность больного\nа) возраст, конституция, раннее или позднее лечение\nб) необходимая "
     "продолжительность лечения",
     "ORE_51", "ORE_52", "ORE_5S", Reactivity},
};
const QList<TScoredRow> BiteRows{
    {"Величина необходимого изменения прикуса в мм или ширина коронки премоляра",
     nullptr,
     nullptr,
     "ORE_7S",
     {{"1 - 2 мм  (1)", 1},
      {"1/2 шир. кор. премоляра  (3)", 3},
      {"1/2 - 1 шир. кор. премоляра (5)", 5}}},
    {"Локализация",
     nullptr,
     nullptr,
     "ORE_8S",
     {{"односторонняя (1)", 1}, {"двухсторонняя (3)", 3}}},
    {"Направление, в котором необходимо изменить прикус",
     nullptr,
     nullptr,
     "ORE_9S",
     {{"мезиальное (1)", 1}, {"латеральное (3)", 3}, {"дистальное (5)", 5}}},
    {"Реактивность больного\nа) возраст, конституция, раннее или позднее лечение\nб) необходимая "
     "продолжительность лечения",
     nullptr, nullptr, "ORE_10S", Reactivity},
};
// Each ticked function adds its own points, so the boxes add up: ORE_12S and ORE_14S together give
// 1 + 3 = 4.
const std::pair<const char*, TChoice> Functions[] = {
    {"ORE_12S", {"закрывания рта (1)", 1}},
    {"ORE_13S", {"жевания", 2}},
    {"ORE_14S", {"речи", 3}},
    {"ORE_15S", {"дыхания", 4}},
    {"ORE_16S", {"глотания", 5}},
};

// A missing key and a null value both count as 0, so an unanswered question adds nothing to the
// total.
double Num(const QHash<QString, QVariant>& v, const char* column)
{
    const QVariant value = v.value(C(column));
    return value.isNull() || !value.isValid() ? 0 : value.toDouble();
}

} // namespace

// The table covers totals 0 to 75. Outside that range the result is false and row is left
// untouched.
bool OrtDuration(int total, TOrtDuration& row)
{
    if (total < 0 || total > 75)
        return false;
    row = {DurationTable[total][0], DurationTable[total][1], DurationTable[total][2]};
    return true;
}

// Works on the hash alone and touches no widget or query, so the caller must put the columns in
// and store the results itself.
void CalcOrtEstimate(QHash<QString, QVariant>& v)
{
    // Totals 1 to 6 are always rebuilt from their two parts, which replaces a number typed into
    // the total. With ORE_21 = 3 and ORE_22 = 5, ORE_2S becomes 8; with both parts null it becomes
    // 0.
    for (int n = 1; n <= 6; ++n) {
        const QString p = QStringLiteral("ORE_%1").arg(n);
        v[p + QLatin1Char('S')] = Num(v, (p + QLatin1Char('1')).toLatin1().constData()) +
                                  Num(v, (p + QLatin1Char('2')).toLatin1().constData());
    }
    double sum = 0;
    for (const char* c :
         {"ORE_1S", "ORE_2S", "ORE_3S", "ORE_4S", "ORE_5S", "ORE_7S", "ORE_8S", "ORE_9S", "ORE_10S",
          "ORE_12S", "ORE_13S", "ORE_14S", "ORE_15S", "ORE_16S"})
        sum += Num(v, c);
    // Stored before the table lookup, so the sum is updated even when no duration is found for it.
    // The highest choices everywhere give 46 + 18 + 15 = 79, which is past the last row.
    v[C("ORE_SUM")] = sum;
    TOrtDuration row;
    // Fractions are cut off, so 17.8 reads row 17: 10 months, 27 visits, 31 units. The separate
    // test for a negative sum is needed because -0.5 is cut to 0 and would otherwise find row 0.
    if (!OrtDuration(int(std::trunc(sum)), row) || sum < 0)
        return; // no table row: the results stay
    v[C("ORE_MON")] = row.Months;
    v[C("ORE_VIS")] = row.Visits;
    v[C("ORE_UET")] = row.Units;
}

TOrtEstForm::TOrtEstForm()
{
    setObjectName(QStringLiteral("OrtEstForm"));
    setWindowTitle(QStringLiteral("Определение степени трудности ортодонтического лечения"));
    // Makes the edit for one column and registers it in Fields, where Choose, Tick, ShowValues and
    // eventFilter look it up. The slot keeps the bare column pointer, so callers must pass string
    // literals or other text that outlives the form.
    const auto field = [this](const char* column, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(C(column) + QStringLiteral("E"));
        e->setFixedWidth(40);
        Fields.insert(C(column), e);
        // textEdited comes from the user's typing and not from setText, so redrawing the fields
        // does not write back into the row.
        connect(e, &QLineEdit::textEdited, this, [this, e, column] {
            const QString text = e->text().trimmed();
            const std::optional<double> v = TextToFloat(text);
            // An emptied field stores null rather than 0. Text that is not a number, such as a
            // half-typed one, leaves the stored value as it was.
            if (text.isEmpty())
                SetValue(C(column), QVariant());
            else if (v)
                SetValue(C(column), *v);
        });
        return e;
    };
    // Makes one exclusive group of radio buttons for a column. The points serve as button ids, so
    // idClicked delivers the value to store and ShowValues can find the button from the stored
    // value.
    const auto choices = [this](const char* column, const QList<TChoice>& list, QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* group = new QButtonGroup(box);
        for (const TChoice& c : list) {
            auto* b = new QRadioButton(QString::fromUtf8(c.Text), box);
            group->addButton(b, c.Value);
            l->addWidget(b);
        }
        Choices.insert(C(column), group);
        connect(group, &QButtonGroup::idClicked, this,
                [this, column](int value) { Choose(C(column), value); });
        return box;
    };

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // 1) the form of the dental row.
    auto* page1 = new QWidget;
    auto* g1 = new QGroupBox(QStringLiteral("1) Для исправления формы зубного ряда"), page1);
    auto* grid = new QGridLayout(g1);
    grid->addWidget(new QLabel(QStringLiteral("ВЧ"), g1), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("НЧ"), g1), 0, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("ВЧ"), g1), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("НЧ"), g1), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Всего"), g1), 0, 5);
    int row = 1;
    // Each row gets two groups of choices and three edits. The total has no choices of its own,
    // since it is the sum of the two parts.
    for (const TScoredRow& r : FormRows) {
        auto* caption = new QLabel(QString::fromUtf8(r.Caption), g1);
        caption->setWordWrap(true);
        caption->setMaximumWidth(230);
        grid->addWidget(caption, row, 0);
        grid->addWidget(choices(r.Upper, r.Choices, g1), row, 1);
        grid->addWidget(choices(r.Lower, r.Choices, g1), row, 2);
        grid->addWidget(field(r.Upper, g1), row, 3);
        grid->addWidget(field(r.Lower, g1), row, 4);
        grid->addWidget(field(r.Total, g1), row, 5);
        ++row;
    }
    auto* p1 = new QVBoxLayout(page1);
    p1->addWidget(g1);
    p1->addStretch(1);
    Pages->addTab(page1, QStringLiteral("Для исправления..."));

    // 2) the bite, 3) the functions, and the results.
    auto* page2 = new QWidget;
    auto* g2 = new QGroupBox(
        QStringLiteral("2) Для установления нижней челюсти в правильный прикус"), page2);
    auto* grid2 = new QGridLayout(g2);
    row = 0;
    // These rows have a single score, so the choices and the edit share the Total column, and
    // CalcOrtEstimate adds it as it stands.
    for (const TScoredRow& r : BiteRows) {
        auto* caption = new QLabel(QString::fromUtf8(r.Caption), g2);
        caption->setWordWrap(true);
        caption->setMaximumWidth(260);
        grid2->addWidget(caption, row, 0);
        grid2->addWidget(choices(r.Total, r.Choices, g2), row, 1);
        grid2->addWidget(field(r.Total, g2), row, 2);
        ++row;
    }
    auto* g3 =
        new QGroupBox(QStringLiteral("3) Для нормализации функций зубочелюстной системы"), page2);
    auto* grid3 = new QGridLayout(g3);
    row = 0;
    for (const auto& [column, choice] : Functions) {
        auto* box = new QCheckBox(QString::fromUtf8(choice.Text), g3);
        box->setObjectName(C(column) + QStringLiteral("Chk"));
        Checks.insert(C(column), box);
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy
        // of the pointer.
        const char* col = column;
        connect(box, &QCheckBox::clicked, this, [this, col](bool on) { Tick(C(col), on); });
        grid3->addWidget(box, row, 0);
        grid3->addWidget(field(column, g3), row, 1);
        ++row;
    }
    auto* results = new QGroupBox(QStringLiteral("Трудность лечения"), page2);
    auto* gr = new QGridLayout(results);
    const std::pair<const char*, const char*> resultFields[] = {{"ORE_SUM", "Всего баллов:"},
                                                                {"ORE_MON", "Месяцев:"},
                                                                {"ORE_VIS", "Посещений:"},
                                                                {"ORE_UET", "Трудовых единиц:"}};
    row = 0;
    for (const auto& [column, caption] : resultFields) {
        gr->addWidget(new QLabel(QString::fromUtf8(caption), results), row, 0);
        QLineEdit* e = field(column, results);
        e->setReadOnly(true);
        // A read-only line edit has no clicked signal, so the form watches its mouse presses in
        // eventFilter.
        e->installEventFilter(this);
        gr->addWidget(e, row, 1);
        ++row;
    }
    CalcAllBtn = new QPushButton(QStringLiteral("Расчет"), results);
    CalcAllBtn->setObjectName(QStringLiteral("CalcAllBtn"));
    CalcAllBtn->setAutoDefault(false);
    gr->addWidget(CalcAllBtn, row, 0, 1, 2);
    auto* p2 = new QGridLayout(page2);
    p2->addWidget(g2, 0, 0, 1, 2);
    p2->addWidget(g3, 1, 0);
    p2->addWidget(results, 1, 1);
    Pages->addTab(page2, QStringLiteral("Для установления ..."));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);

    connect(CalcAllBtn, &QPushButton::clicked, this, &TOrtEstForm::CalcAllBtnClick);
    // OK calculates and stores in both modes; there is nothing to require or to ask.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Calculating comes first so that the row holds results matching the answers. The changed
        // flag is then raised by hand, because the calculation raises it only when some value
        // differs.
        CalcAllBtnClick();
        SetChanged(true);
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    LocalizeForm(this);
}

// The module is fetched anew on each call and dereferenced without a test, so it must exist as
// long as the form is in use.
TOrdsDM& TOrtEstForm::Dm() const
{
    return *OrdsDM();
}

// The common way into the row for typing, choices, ticks and results. While FLoading is set the
// value is still written, but the form is not marked as changed.
void TOrtEstForm::SetValue(const QString& column, const QVariant& value)
{
    TQuery& q = Dm().UdiOreQuery();
    q.FieldByName(column).SetValue(value);
    if (!FLoading)
        SetChanged(true);
}

// Brings the button, the edit and the row to the same value; for ORE_21 and 3 the second button is
// checked and the edit shows 3. Totals are not recalculated here but wait for CalcAllBtnClick.
void TOrtEstForm::Choose(const QString& column, int value)
{
    if (QButtonGroup* g = Choices.value(column); g && g->button(value))
        g->button(value)->setChecked(true);
    if (QLineEdit* e = Fields.value(column))
        e->setText(QString::number(value));
    SetValue(column, value);
}

// Takes the points from Functions, so ticking ORE_14S stores 3 and unticking it stores 0, not
// null. The column must have an edit in Fields, as the pointer is used without a test.
void TOrtEstForm::Tick(const QString& column, bool on)
{
    int value = 0;
    for (const auto& [c, choice] : Functions)
        if (column == C(c))
            value = choice.Value;
    if (QCheckBox* box = Checks.value(column))
        box->setChecked(on);
    Fields.value(column)->setText(QString::number(on ? value : 0));
    SetValue(column, on ? value : 0);
}

// Ties the new row to the current course and sets the five functions to 0, the same value as an
// unticked box. The other scores are not touched.
void TOrtEstForm::InitNewEstimate()
{
    SetValue(C("ORE_ORD_NO"), Dm().OrdNo());
    for (const char* c : {"ORE_12S", "ORE_13S", "ORE_14S", "ORE_15S", "ORE_16S"})
        SetValue(C(c), 0);
}

// Copies the row into the widgets. setText and setChecked do not emit the signals the form listens
// to, so nothing is written back.
void TOrtEstForm::ShowValues()
{
    TQuery& q = Dm().UdiOreQuery();
    for (auto it = Fields.begin(); it != Fields.end(); ++it) {
        const TField f = q.FieldByName(it.key());
        // Null is shown as an empty edit, distinct from a stored 0. Up to 12 significant digits
        // are shown without trailing zeros, so 3 reads "3" and 2.5 reads "2.5".
        it.value()->setText(f.IsNull() ? QString() : QString::number(f.AsFloat(), 'g', 12));
    }
    for (auto it = Choices.begin(); it != Choices.end(); ++it) {
        const TField f = q.FieldByName(it.key());
        // A null, or a value with no button such as a typed 4, leaves the group's buttons as they
        // are.
        QAbstractButton* b = f.IsNull() ? nullptr : it.value()->button(int(f.AsFloat()));
        if (b)
            b->setChecked(true);
    }
    for (auto it = Checks.begin(); it != Checks.end(); ++it)
        it.value()->setChecked(q.FieldByName(it.key()).AsFloat() != 0);
}

void TOrtEstForm::CalcAllBtnClick()
{
    TQuery& q = Dm().UdiOreQuery();
    QHash<QString, QVariant> values;
    for (int n = 1; n <= 6; ++n)
        for (const QString& s : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("S")})
            values.insert(QStringLiteral("ORE_%1").arg(n) + s,
                          q.FieldByName(QStringLiteral("ORE_%1").arg(n) + s).Value());
    for (int n = 7; n <= 16; ++n)
        values.insert(QStringLiteral("ORE_%1S").arg(n),
                      q.FieldByName(QStringLiteral("ORE_%1S").arg(n)).Value());
    for (const char* c : {"ORE_SUM", "ORE_MON", "ORE_VIS", "ORE_UET"})
        values.insert(C(c), q.FieldByName(C(c)).Value());
    // The copy lets the loop below write only the columns the calculation really altered, so
    // repeating it on unchanged answers does not by itself mark the form as changed.
    const QHash<QString, QVariant> before = values;
    CalcOrtEstimate(values);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value() != before.value(it.key()))
            SetValue(it.key(), it.value());
    // Set after the results are written, so that those writes still count as changes. The old
    // state is put back instead of false, so a call made during loading does not end the loading
    // early.
    const bool loading = FLoading;
    FLoading = true;
    ShowValues();
    FLoading = loading;
}

bool TOrtEstForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a result field calculates, as the button does.
    if (event->type() == QEvent::MouseButtonPress)
        for (const char* c : {"ORE_SUM", "ORE_MON", "ORE_VIS", "ORE_UET"})
            if (watched == Fields.value(C(c)))
                CalcAllBtnClick();
    // The press is passed on after the calculation, so the field still handles it in the usual way
    // unless the base class takes it.
    return TEditorForm::eventFilter(watched, event);
}

// Tag must be set before the form is shown, since 1 makes this fill in the starting values of a
// new estimate. FLoading covers that filling, and the flag is cleared last, after the base
// handler, so the form opens as unchanged.
void TOrtEstForm::showEvent(QShowEvent* event)
{
    FLoading = true;
    if (Tag == 1)
        InitNewEstimate();
    ShowValues();
    FLoading = false;
    TEditorForm::showEvent(event);
    SetChanged(false);
}

// The query is closed before its parameter is set and then reopened, so the test for an empty
// result concerns this course and not one read earlier. The result of the insert or update call is
// returned as it is.
bool OpenOrtEstimate(TOrdsDM& dm)
{
    TQuery& ore = dm.TabOreQuery();
    ore.Close();
    ore.SetParam(QStringLiteral("OrdNo"), dm.OrdNo());
    ore.Open();
    return ore.IsEmpty() ? dm.InsOre() : dm.UpdOre();
}
