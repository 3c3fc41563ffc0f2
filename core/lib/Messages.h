#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

// Numbered messages of the program: the one way to fetch a message by number.
//
// GetMes reads MESSAGES in the column of the current language (MES_RUS unless the translation
// switch is "Yes" and the language is Spanish, English or German). A message without a text there
// takes the program's own Russian text for the numbers the program uses. A text that exists and
// is empty (an empty, not a missing, text in the row's column, or the program's own empty text)
// is shown empty; a number without any text gives " Mes(n)" alone. With the message numbers shown (the main window's "Показывать
// номера сообщений"), " Mes(n)" is appended to every text.
//
// Nothing is kept between calls: a text changed on another workstation is read at the next call.
QString GetMes(int number);
// The Russian text of a message (MES_RUS, else the program's own), whatever the interface
// language and never marked with its number: for the words the system stores and compares
// ('Пациент', 'Персонал'), which stay Russian in any language.
QString GetMesRus(int number);

void SetShowMessageNumbers(bool show);
bool ShowMessageNumbers();
// The MESSAGES column read for the current language settings.
QString MessageColumn();
// Each subsystem adds the Russian texts of the numbers it uses (a number already known keeps its
// text).
void AddBuiltInMessages(std::initializer_list<std::pair<int, const char*>> texts);
