#pragma once

// "Курс лечения пациента - ": TOrvForm, the course window of the general clinic profile, on the
// course window base, with "Профиль:" choosing ORD_TYPE among 101 to 104.

#include "courses/window/OrdWindow.h"

class TOrvForm : public TOrdWindowForm
{
    Q_OBJECT
public:
    explicit TOrvForm(QWidget* parent = nullptr);
    static TOrdWindowParams Params();
};

// Registers the record openers "TOrvForm", and "TOrdForm" and "TOrcForm" on the same base until
// the dental and invoice windows take them.
void RegisterCourseWindows();
