#include "core/shell/FunSel.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The columns a click on a title may sort by; nothing typed ever reaches the statement.
const char* const SortColumns[] = {"FUN_NAME", "FUN_NO", "FUN_INDEX"};

} // namespace

TFunSelForm::TFunSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FunSelForm"));
    setWindowTitle(QString::fromUtf8("Выбор функции"));
    FunsG = new QTableWidget(0, 3, this);
    FunsG->setObjectName(QStringLiteral("FunsG"));
    FunsG->setHorizontalHeaderLabels(
        {QString::fromUtf8("Функция"), QString::fromUtf8("Код"), QString::fromUtf8("Индекс")});
    FunsG->setSelectionBehavior(QAbstractItemView::SelectRows);
    FunsG->setSelectionMode(QAbstractItemView::SingleSelection);
    FunsG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FunsG->verticalHeader()->hide();
    FunsG->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(FunsG->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFunSelForm::SortBy);
    connect(FunsG, &QTableWidget::cellDoubleClicked, this, [this] {
        if (FunNo() != 0)
            done(1);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* refresh = buttons->addButton(QString::fromUtf8("Обновить"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("RefreshB"));
    connect(refresh, &QPushButton::clicked, this, &TFunSelForm::Refresh);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FunsG);
    layout->addWidget(buttons);
    resize(640, 480);
    Refresh();
}

void TFunSelForm::Refresh()
{
    const double keep = FunNo();
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select FUN_NAME, FUN_NO, FUN_INDEX from FUNCTIONS order by %1, FUN_NO")
                 .arg(FOrder));
    q.Open();
    FunsG->setRowCount(0);
    for (; !q.Eof(); q.Next()) {
        const int row = FunsG->rowCount();
        FunsG->insertRow(row);
        FunsG->setItem(row, 0, new QTableWidgetItem(q.Fields(0).AsString()));
        FunsG->setItem(row, 1, new QTableWidgetItem(QString::number(q.Fields(1).AsLargeInt())));
        FunsG->setItem(row, 2, new QTableWidgetItem(q.Fields(2).AsString()));
    }
    if (keep != 0)
        SelectFunction(keep);
    if (FunsG->currentRow() < 0 && FunsG->rowCount() > 0)
        FunsG->setCurrentCell(0, 0);
}

void TFunSelForm::SortBy(int column)
{
    if (column < 0 || column >= int(std::size(SortColumns)))
        return;
    FOrder = QLatin1String(SortColumns[column]);
    Refresh();
}

double TFunSelForm::FunNo() const
{
    const int row = FunsG->currentRow();
    return row >= 0 ? FunsG->item(row, 1)->text().toDouble() : 0;
}

QString TFunSelForm::FunName() const
{
    const int row = FunsG->currentRow();
    return row >= 0 ? FunsG->item(row, 0)->text() : QString();
}

void TFunSelForm::SelectFunction(double funNo)
{
    for (int row = 0; row < FunsG->rowCount(); ++row)
        if (FunsG->item(row, 1)->text().toDouble() == funNo) {
            FunsG->setCurrentCell(row, 0);
            return;
        }
}

void TFunSelForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        Refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}
