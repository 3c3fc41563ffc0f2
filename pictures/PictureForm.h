#pragma once

// "Изображение": the editor of one picture record (date, tooth or other object, size in
// millimetres, description) and of its image, which it opens from a file, writes under a new
// name, takes from a scanner or from the capture device, or hands to the snapshot window.

#include "core/ui/EditorForm.h"

#include <QImage>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TPicturesDM;

class TPictureForm : public TEditorForm
{
    Q_OBJECT
public:
    TPictureForm(TPicturesDM& dm, double perNo, QWidget* parent = nullptr);

    QLineEdit* FileE;
    QLineEdit* DateE;
    QPushButton* CalendarBtn;
    QLineEdit* ObjectE;
    QPushButton* ObjectBtn;
    QLabel* ImageLabel;
    QScrollArea* ImageBox;
    QSpinBox* SizeXE;
    QSpinBox* SizeYE;
    QPushButton* ScanBtn;
    QPushButton* ProcessBtn;
    QPushButton* TvBtn;
    QPushButton* OpenBtn;
    QPushButton* SaveAsBtn;
    QPlainTextEdit* NotesE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    const QImage& Image() const { return FImage; }
    // The image is only on screen (scanned, captured or processed) until OK or Save As writes it.
    bool ImageUnsaved() const { return FUnsaved; }

    void CalendarClick();
    void ObjectClick();
    void OpenClick();
    void SaveAsClick();
    void ScanClick();
    void ProcessClick();
    void TvClick();

protected:
    bool Validate() override;
    void AfterOk() override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetImage(const QImage& image, bool unsaved);
    void ShowImage();
    void SetFileName(const QString& name);
    bool WriteImage(const QString& path);

    TPicturesDM& FDm;
    double FPerNo;
    QImage FImage;
    bool FUnsaved = false;
    QString FSourceFile; // a file chosen outside the pictures folder, copied in when stored
    QString FStoredPath; // the file the stored record names
};

// The tooth picker "Выбор зуба"; the dental subsystem may install its own. True with the tooth's
// name when one was chosen.
using TToothPicker = std::function<bool(QString& tooth)>;
void RegisterToothPicker(TToothPicker picker);
bool PickTooth(QString& tooth);
