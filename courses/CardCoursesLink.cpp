#include "courses/CardCoursesLink.h"

#include "clients/card/PatCardCourses.h"
#include "finance/card/CardCourses.h"
#include "finance/card/PsaTab.h"

#include <QCheckBox>

#include <QObject>
#include <QPointer>

namespace {

// The payments parts of the page that holds the courses list.
QList<TPatCardPayments*> PaymentsBeside(QWidget* courses)
{
    for (QWidget* w = courses ? courses->parentWidget() : nullptr; w; w = w->parentWidget())
        if (const auto parts = w->findChildren<TPatCardPayments*>(); !parts.isEmpty())
            return parts;
    return {};
}

// The courses list of a card page as the payments see it; a child of the list, so it goes with it.
class TPageCourses : public QObject, public ICardCourses
{
public:
    TPageCourses(TPatCardCourses* courses, QWidget* page) : QObject(courses), FCourses(courses)
    {
        setObjectName(QStringLiteral("PageCoursesLink"));
        QObject::connect(courses, &TPatCardCourses::CurrentCourseChanged, this,
                         [page = QPointer<QWidget>(page)] {
                             if (page)
                                 CardCoursesChanged(page);
                         });
        // A click on a course filters the payments by it.
        QObject::connect(courses, &TPatCardCourses::CourseClicked, this, [courses] {
            for (TPatCardPayments* p : PaymentsBeside(courses))
                if (!p->ByOrdCB->isChecked())
                    p->ByOrdCB->setChecked(true);
        });
        // A deleted course changes the balances below too.
        courses->AfterCoursesChanged = [page = QPointer<QWidget>(page)] {
            if (page)
                CardCoursesChanged(page);
        };
    }

    bool Available() const override { return FCourses != nullptr; }
    double CurrentCourse() const override { return FCourses ? FCourses->CurrentCourse() : 0; }
    QList<double> SelectedCourses() const override
    {
        return FCourses ? FCourses->SelectedCourses() : QList<double>();
    }
    QString SelectedCoursesText() const override
    {
        return FCourses ? FCourses->SelectedCoursesText() : QString();
    }
    double SelectedTotal() const override
    {
        return FCourses ? FCourses->SelectedCoursesTotal() : 0;
    }
    double KoTotal() const override { return FCourses ? FCourses->ListedKoTotal() : 0; }
    double PayMethodFilter() const override { return FCourses ? FCourses->PayMethodFilter() : 0; }
    void Rebuild() override
    {
        if (FCourses)
            FCourses->InitRefreshOrd();
    }
    void CloseSelected() override
    {
        if (FCourses)
            FCourses->OrdCloseSelItemClick();
    }

private:
    QPointer<TPatCardCourses> FCourses;
};

} // namespace

void InstallCardCoursesLink()
{
    // The automatic charge of a new course: written, then the payments shown again on the new
    // charge, with their balances.
    SetNewCourseCharge([](QWidget* courses, double ordNo) {
        const double psaNo = ChargeNewInvoice(ordNo);
        if (psaNo == 0)
            return;
        for (TPatCardPayments* p : PaymentsBeside(courses))
            p->InitRefreshPsa(psaNo);
    });
    SetCardCoursesLink([](QWidget* page) -> ICardCourses* {
        auto* courses = page ? page->findChild<TPatCardCourses*>() : nullptr;
        if (!courses)
            return nullptr;
        if (auto* link = dynamic_cast<TPageCourses*>(courses->findChild<QObject*>(
                QStringLiteral("PageCoursesLink"), Qt::FindDirectChildrenOnly)))
            return link;
        return new TPageCourses(courses, page);
    });
}
