#pragma once

// What the payments part of the client card reads of the courses list above it: the current
// course, the selected courses and the list's totals, and the two things it asks of it after a
// payment (rebuild, close the selected courses). The courses page provides it through
// SetCardCoursesLink; until it does, the null implementation answers "no course", so "По счету"
// and the commands that need a course wait, disabled.

#include <QList>
#include <QString>

#include <functional>

class QWidget;

class ICardCourses
{
public:
    virtual ~ICardCourses() = default;
    // False for the null implementation: the course commands stay disabled.
    virtual bool Available() const = 0;
    virtual double CurrentCourse() const = 0; // ORD_NO of the current row, 0 none
    virtual QList<double> SelectedCourses() const = 0;
    virtual QString SelectedCoursesText() const = 0; // "7, 8"
    virtual double SelectedTotal() const = 0;        // "Сумма выделенных:"
    virtual double KoTotal() const = 0; // "Итого к оплате с КО:" of the listed courses
    virtual double PayMethodFilter() const = 0; // the "ФО:" filter's method, 0 when off
    virtual void Rebuild() = 0;                 // the courses list after a payment
    virtual void CloseSelected() = 0; // "Закрыть выделенные счета..." (asks)
};

class TNullCardCourses : public ICardCourses
{
public:
    bool Available() const override { return false; }
    double CurrentCourse() const override { return 0; }
    QList<double> SelectedCourses() const override { return {}; }
    QString SelectedCoursesText() const override { return {}; }
    double SelectedTotal() const override { return 0; }
    double KoTotal() const override { return 0; }
    double PayMethodFilter() const override { return 0; }
    void Rebuild() override {}
    void CloseSelected() override {}
};

// The courses page of a card page: given the page ("PerOrdTS") that holds both, returns its
// courses, or null when it has none. An empty link: none.
using TCardCoursesLink = std::function<ICardCourses*(QWidget* page)>;
void SetCardCoursesLink(TCardCoursesLink link);
// The page's courses; the null implementation when no link answers. Never null.
ICardCourses& CardCoursesOf(QWidget* page);
// Signalled by the courses page when its current row or its selection changes: the payments part
// marks its lists stale and rebuilds the visible one.
void CardCoursesChanged(QWidget* page);
