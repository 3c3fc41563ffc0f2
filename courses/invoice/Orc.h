#pragma once

// "Счет / Наряд - ": TOrcForm, the course window of the invoice profiles and of every invoice
// (type 103) or work order (type 104), on the course window base. It adds the type switch, the
// organisation in the title, the card view of the services and the template button of the text.

#include "courses/window/OrdWindow.h"

class QListView;
class QRadioButton;
class QTabWidget;

// The window title's prefix by profile: "Счет - наряд" for KARVSTAFF, "Счет" for the other
// invoice and clinic profiles, empty for any other.
QString OrcTitlePrefix(const QString& profileCode);
// The title of a course switched to a type: "Наряд № " + number for 104, else "Счет № " + number.
QString OrcTypeTitle(int ordType, double ordNo);
// The cards "Вид 1" shows in a view of this height: the whole number of 48-pixel cards, less one.
int OrcCardsShown(int viewHeight);

class TOrcForm : public TOrdWindowForm
{
    Q_OBJECT
public:
    explicit TOrcForm(QWidget* parent = nullptr);
    static TOrdWindowParams Params();

    // The type radio group ("Счет" 103, "Наряд" 104).
    void TypeChosen(int ordType);
    // "Открыть шаблон и заполнить шаблонные поля": the template picker, the question, then the
    // template's text replaces the course text with its placeholders filled.
    void TemplateClick();
    const QString& TitlePrefix() const { return FTitlePrefix; }

    QWidget* TypeP;
    QRadioButton* InvoiceRB;
    QRadioButton* WorkOrderRB;
    QTabWidget* JobViewsTC;
    QListView* CardsV;
    QPushButton* TemplateBtn;
    QWidget* StandardsP;            // "Стандарты"
    QPushButton* CloseStandardsBtn; // "Закрыть панель стандартов"

protected:
    void NewCourseTypeAndTitle() override;
    void CourseShown() override;

private:
    void BuildStandardsPanel();
    QString FTitlePrefix;
    bool FTypeShown = false;
};

// Registers the record opener "TOrcForm" and the programme services picker of the course
// windows.
void RegisterInvoiceWindow();
