#pragma once

// "Текст в формате RVF": the viewer that gathers the selected value records of the examinations
// window into one rich-text document and writes it to an RTF file.

#include <QDialog>

class QPushButton;
class QTableView;
class QTextEdit;
class TQuery;

class TRVMemoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRVMemoForm(QWidget* parent = nullptr);

    // The file name offered is the stem, reduced to a safe base name, + ".rtf".
    QString FileStem;

    // Appends the selected value rows of the list (the current one when none is selected): a
    // large text's document followed by a red dotted line, any other value as a paragraph
    // "parameter: value". A record that cannot be read is left out. False for an empty list.
    bool Gather(TQuery& values, QTableView* grid);
    // "Сохранить RTF...": asks for the file in the documents folder; false when cancelled.
    bool SaveRtf(const QString& fileName = {});

    QTextEdit* Memo;
    QPushButton* SaveBtn;
    QPushButton* ExitBtn;

private:
    void AddRecord(double noteNo, int type, const QString& name, const QString& title);
};
