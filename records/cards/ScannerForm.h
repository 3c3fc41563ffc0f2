#pragma once

// "KV Karvelin Сканер": one scan with its resolution, colour mode, brightness and contrast, shown
// in the preview; OK hands the picture over.

#include <QDialog>
#include <QImage>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TScannerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScannerForm(QWidget* parent = nullptr);

    // Scans with the settings of the form; false (said so) when they are wrong or the scan
    // failed.
    bool ScanBtnClick();
    QImage Picture() const { return FPicture; }

    QComboBox* SourceCB;
    QLineEdit* ResolutionE;
    QLineEdit* BrightnessE;
    QLineEdit* ContrastE;
    QRadioButton* BwRB;
    QRadioButton* GreyRB;
    QRadioButton* ColourRB;
    QPushButton* ScanBtn;
    QLabel* ImageL;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    QImage FPicture;
};

// Shows the dialog; true with the picture when it closed with OK on a scan.
bool RunScannerDialog(QImage& picture, QWidget* parent = nullptr);
