#pragma once

// An editor marks its required fields by underlined captions, and its refusal ("Введите все
// подчеркнутые поля", "Заполните подчеркнутые поля" and their kin) refers to them.

#include <initializer_list>

class QLabel;
class QWidget;

// The caption of a field: the label whose buddy it is, or the label of its row in a form layout
// (the row may hold the field inside a layout or a box with its buttons); null when it has none.
QLabel* FieldCaption(const QWidget* field);
// Underlines the captions of the fields (null fields and fields without a caption are skipped).
void UnderlineCaptions(std::initializer_list<QWidget*> fields);
// Underlines the label (null is skipped) and returns it.
QLabel* Underlined(QLabel* label);
