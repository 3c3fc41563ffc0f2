#pragma once

// Identity documents: the document-types dictionary ("Типы документов", its editor and picker)
// and the editor of one document of a person ("Документ").

#include "core/ui/DictForm.h"

#include <QString>

constexpr int DocTypesSlot = 12;

TDictDef DocTypesDef();
// "Выбор типа документа": the chosen type's key and name; a cancelled pick changes nothing.
bool SelectDocType(const QString& startText, double& key, QString& name);
