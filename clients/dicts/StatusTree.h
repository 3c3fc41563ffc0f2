#pragma once

#include "core/ui/DictForm.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QLabel;

// The walk through the client categories tree on a dictionary panel: the shown level, the level
// above it, the path of names, and the commands that keep the parents' counters.
class TStatusTree : public QObject
{
    Q_OBJECT
public:
    explicit TStatusTree(TDictPanel* panel);

    double Level = 0;     // the category whose sub-categories are shown; 0 the top
    double PrevLevel = 0; // the level above it
    QStringList Path;
    QLabel* PathL;

    QString PathText();
    // A double click: into a category, or up through the ".." row.
    void Walk();
    bool Insert();
    bool Delete();
    // Moving a category: "Вырезать" marks the current one, "Вставить" puts it into the shown level.
    bool Cut();
    bool Paste();
    double CutKey = 0;

private:
    void ShowPath();
    // Runs the write and moves the shown level's counter of sub-categories by the change, in one
    // transaction; the list is refreshed whatever the outcome.
    bool WriteCountingParent(int change, const std::function<bool()>& write);
    TDictPanel* FPanel;
};

// "Категории клиентов": the list window and the picker.
class TStatsForm : public TDictForm
{
    Q_OBJECT
public:
    explicit TStatsForm(QWidget* parent = nullptr);
    TStatusTree* Tree;
};

class TStsSelForm : public TDictSelForm
{
    Q_OBJECT
public:
    explicit TStsSelForm(QWidget* parent = nullptr);
    TStatusTree* Tree;
};
