// The pictures tab (thumbnail cells, the grid's boxes, read-only use) and the snapshot window
// (its commands, the colour modes and the groups they disable, the section tool, the dialogs).
#include "PicturesFixture.h"
#include "TiffFiles.h"

#include "pictures/PictureForm.h"
#include "pictures/Pictures.h"
#include "pictures/PicturesTab.h"
#include "pictures/StylerForm.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/shell/RecordOpeners.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

TEST(ThumbnailCellTest, FitAndFillRectangles)
{
    const QRect cell(100, 50, 170, 150);
    EXPECT_EQ(FillImageRect(cell), QRect(QPoint(103, 67), QPoint(266, 196)));
    struct TCase
    {
        QSize Image;
        QRect Target;
    };
    for (const TCase& c : std::vector<TCase>{{{200, 100}, {103, 67, 164, 82}},
                                             {{100, 200}, {103, 67, 65, 130}},
                                             {{50, 50}, {103, 67, 164, 164}}})
        EXPECT_EQ(FitImageRect(cell, c.Image), c.Target)
            << c.Image.width() << "x" << c.Image.height();
}

class PicturesWindowsTest : public TPicturesTest
{
};

TEST_P(PicturesWindowsTest, TabListsThumbnailsAndFollowsTheGrid)
{
    WritePicture(QStringLiteral("a.bmp"), 10, "BMP");
    WritePicture(QStringLiteral("b.bmp"), 200, "BMP");
    AddPicture(1, 11, QDate(2026, 1, 1), QStringLiteral("11"), QStringLiteral("a.bmp"));
    AddPicture(2, 11, QDate(2026, 2, 1), QStringLiteral("12"), QStringLiteral("b.bmp"));
    AddPicture(3, 11, QDate(2026, 3, 1), QStringLiteral("13"), QStringLiteral("gone.bmp"));
    TClientPicturesTab tab(11, true, nullptr);
    tab.Data().SetPicturesDir(Folder);
    tab.resize(900, 500);
    tab.show();
    // A missing file leaves its cell without a picture and without any message.
    ASSERT_EQ(tab.ImageGrid->Cells().size(), 3);
    EXPECT_TRUE(tab.ImageGrid->Cells().at(0).Image.isNull());
    EXPECT_FALSE(tab.ImageGrid->Cells().at(2).Image.isNull());
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(tab.PicsGrid->model()->rowCount(), 3);
    // The list shows the date, the object and the file, also after the list is read again.
    const auto shownTitles = [&tab] {
        QStringList titles;
        const QHeaderView* header = tab.PicsGrid->horizontalHeader();
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical))
                titles << tab.PicsGrid->model()->headerData(logical, Qt::Horizontal).toString();
        }
        return titles;
    };
    const QStringList expected = {QStringLiteral("Дата"), QStringLiteral("Об"),
                                  QStringLiteral("Файл")};
    EXPECT_EQ(shownTitles(), expected);

    // A click on a thumbnail locates the list on its picture.
    Q_EMIT tab.ImageGrid->CellClicked(2);
    EXPECT_EQ(tab.Data().TabQuery().FieldByName(QStringLiteral("PIC_NO")).AsInteger(), 1);
    tab.RefreshCB->setChecked(false);
    EXPECT_FALSE(tab.ImageGrid->Draw);
    tab.AspRatioCB->setChecked(true);
    EXPECT_TRUE(tab.ImageGrid->KeepAspect);

    // Delete from the tab: the question, then one thumbnail fewer.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    tab.DeleteBtn->click();
    EXPECT_EQ(tab.ImageGrid->Cells().size(), 2);
    EXPECT_EQ(shownTitles(), expected);

    // Read only: no button that writes.
    TClientPicturesTab readOnly(11, false, nullptr);
    EXPECT_FALSE(readOnly.InsertBtn->isEnabled());
    EXPECT_FALSE(readOnly.UpdateBtn->isEnabled());
    EXPECT_FALSE(readOnly.DeleteBtn->isEnabled());
    EXPECT_FALSE(readOnly.PatSelRVGBtn->isEnabled());
}

// The snapshot window over a stored picture works on a copy: whatever is done there, nothing is
// asked or stored when it closes, and the record and its file stay as they were.
TEST_P(PicturesWindowsTest, SnapshotOpenerHandsNothingBack)
{
    RegisterPicturesWindows();
    ASSERT_TRUE(HasRecordOpener(RecordForm::Styler));
    WritePicture(QStringLiteral("x.bmp"), 100, "BMP");
    AddPicture(7, 11, QDate(2026, 1, 5), QStringLiteral("46"), QStringLiteral("x.bmp"));
    Runner.Queue([](QDialog* d) {
        auto* s = static_cast<TStylerForm*>(d);
        EXPECT_EQ(s->Bitmap().ProcessedLevel(3, 3), 100);
        s->InvertBtn->click();
        EXPECT_EQ(s->findChild<QPushButton*>(QStringLiteral("ReturnBtn")), nullptr);
        return QDialog::Accepted;
    });
    EXPECT_FALSE(OpenSnapshotOfPicture(*DM, 7));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES")), QStringLiteral("x.bmp"));
    EXPECT_EQ(qRed(QImage(Folder + QStringLiteral("x.bmp")).pixel(1, 1)), 100);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList{QStringLiteral("x.bmp")});
}

TEST_P(PicturesWindowsTest, ProcessingSettingsOpenFromTheMainWindowAndKeepTheirValues)
{
    RegisterPicturesWindows();
    ASSERT_TRUE(HasRecordOpener(RecordForm::Tools));
    Runner.Queue([](QDialog* d) {
        auto* tools = qobject_cast<TToolsForm*>(d);
        EXPECT_NE(tools, nullptr);
        if (tools)
            tools->PerLSpin->setValue(7);
        return QDialog::Accepted;
    });
    OpenRecordWindow(RecordForm::Tools, 0);
    int shown = -1;
    Runner.Queue([&shown](QDialog* d) {
        if (auto* tools = qobject_cast<TToolsForm*>(d))
            shown = tools->PerLSpin->value();
        return QDialog::Accepted;
    });
    OpenRecordWindow(RecordForm::Tools, 0);
    EXPECT_EQ(shown, 7);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PicturesWindowsTest, SnapshotWindowCommandsAndColourModes)
{
    QImage picture(20, 10, QImage::Format_RGB888);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, QColor(10 * x, 10 * x, 10 * x));
    TStylerForm form(picture, 40, 20);
    form.show();
    TBitmapOffScreen& b = form.Bitmap();
    EXPECT_EQ(b.BytesPerPixel(), 3);
    EXPECT_DOUBLE_EQ(b.HueShift, 55 * std::numbers::pi / 180);
    EXPECT_DOUBLE_EQ(b.Saturation, 1.0);

    // Pseudo colour disables the processing commands and mono; raised, they come back.
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("HueSatForm"));
        return 1;
    });
    form.ColorBtn->click();
    EXPECT_TRUE(b.PseudoColorOn());
    for (QToolButton* t :
         {form.FilterMBtn, form.FilterDBtn, form.FilterSBtn, form.AutoContrBtn, form.Contr1Btn,
          form.Contr2Btn, form.CancelContrBtn, form.SrezBtn, form._3DBtn, form.PColorBtn})
        EXPECT_FALSE(t->isEnabled()) << t->objectName().toStdString();
    EXPECT_NE(form.Bitmap().Displayed().pixel(10, 5), picture.pixel(10, 5));
    form.ColorBtn->click();
    EXPECT_FALSE(b.PseudoColorOn());
    EXPECT_TRUE(form.FilterMBtn->isEnabled());

    // Mono: filters, section, 3-D and pseudo colour off; contrast works and keeps the colour.
    form.PColorBtn->click();
    EXPECT_TRUE(b.MonoOn);
    for (QToolButton* t : {form.FilterMBtn, form.SrezBtn, form._3DBtn, form.ColorBtn})
        EXPECT_FALSE(t->isEnabled()) << t->objectName().toStdString();
    EXPECT_TRUE(form.AutoContrBtn->isEnabled());
    form.AutoContrBtn->click();
    const QColor mono = form.Bitmap().Displayed().pixelColor(19, 5);
    EXPECT_GT(mono.red(), mono.green()); // gains 1, 4/6, 5/6
    // New mono colours reach the picture only with the settings' OK.
    const auto setGreen = [this, &form](int green, int result) {
        Runner.Queue([green, result](QDialog* d) {
            static_cast<TToolsForm*>(d)->GreenSpin->setValue(green);
            return result;
        });
        form.ToolsBtn->click();
    };
    // Cancel puts a changed hue back to the picture's present one.
    Runner.Queue([](QDialog* d) {
        auto* t = static_cast<TToolsForm*>(d);
        t->HueShiftSpin->setValue(10);
        t->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return 0;
    });
    form.ToolsBtn->click();
    EXPECT_EQ(form.Settings().HueShift, 55);
    setGreen(8, QDialog::Rejected);
    EXPECT_EQ(form.Bitmap().Displayed().pixelColor(19, 5), mono);
    setGreen(8, QDialog::Accepted);
    EXPECT_GT(form.Bitmap().Displayed().pixelColor(19, 5).green(), mono.green());
    form.PColorBtn->click();
    EXPECT_FALSE(b.MonoOn);

    // Sliders with real time off: OK applies them once the dialog closes.
    Runner.Queue([](QDialog* d) {
        auto* p = static_cast<TParCon*>(d);
        EXPECT_TRUE(p->Brightness->isVisible());
        p->RealBox->setChecked(false);
        EXPECT_TRUE(p->CancelBtn->isEnabled());
        p->Contrast->setValue(80);
        return QDialog::Accepted;
    });
    form.Contr1Btn->click();
    EXPECT_EQ(form.Curve().ContrastDeg, 80);
    const int steep = form.Bitmap().ProcessedLevel(15, 5);
    EXPECT_GT(steep, 150);

    // The curve form hides the bars; "Отменить обработку" brings the input levels back.
    Runner.Queue([](QDialog* d) {
        EXPECT_FALSE(static_cast<TParCon*>(d)->Brightness->isVisible());
        return QDialog::Rejected;
    });
    form.Contr2Btn->click();
    form.CancelContrBtn->click();
    EXPECT_EQ(form.Bitmap().ProcessedLevel(15, 5), 150);

    // Filters, then restore: the picture as opened.
    form.FilterSBtn->click();
    EXPECT_NE(form.Bitmap().ProcessedLevel(10, 5), 100);
    form.RestoreBtn->click();
    EXPECT_EQ(form.Bitmap().ProcessedLevel(10, 5), 100);

    // The section tool: a click on the same point does nothing; two points draw the profile and
    // give the length in millimetres (20 px of 20 are 40 mm).
    form.SrezBtn->click();
    form.SectionPress(QPoint(0, 5));
    form.SectionPress(QPoint(0, 5));
    EXPECT_EQ(form.GraphWindow()->isVisible(), false);
    form.SectionPress(QPoint(10, 5));
    ASSERT_NE(form.GraphWindow(), nullptr);
    EXPECT_TRUE(form.GraphWindow()->isVisible());
    EXPECT_EQ(form.LengthText(), QStringLiteral("Длина: 20.00 мм"));
    form.ArrowBtn->click();
    EXPECT_EQ(form.GraphWindow(), nullptr);

    // Zoom steps and the bar.
    form.ZoomUpBtn->click();
    EXPECT_NEAR(form.Zoom(), 1.1, 1e-9);
    EXPECT_NEAR(b.ViewScale, 1 / 1.1, 1e-9);
    form.ZoomRestBtn->click();
    EXPECT_DOUBLE_EQ(form.Zoom(), 1);

    // Saving writes the picture as shown.
    const QString file = Dir.path() + QStringLiteral("/saved");
    Dialogs_.QueueFileName(file);
    form.SaveBtn->click();
    EXPECT_EQ(QImage(file + QStringLiteral(".bmp")).size(), QSize(20, 10));
}

KV_INSTANTIATE_ENGINES(PicturesWindowsTest);

// A user adds a photo and a TIFF x-ray to a client, opens the x-ray in the snapshot window,
// applies a filter and a contrast curve and saves the result to disk; the record and its x-ray
// stay as they were.
TEST_P(PicturesWindowsTest, PhotoAndXrayProcessedAndSavedToDisk)
{
    const QString photo = Dir.path() + QStringLiteral("/photo.jpg");
    WritePicture(photo, 150, "JPG");
    const QString xray = Dir.path() + QStringLiteral("/xray.tif");
    {
        TTiffSpec s;
        s.Width = 16;
        s.Height = 16;
        s.Compression = COMPRESSION_LZW;
        s.Predictor = 2;
        for (int i = 0; i < 256; ++i)
            s.Rows.append(char(40 + (i % 16) * 10));
        QFile f(xray);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteTiff(s));
    }
    DM->OpenClientPictures(11);
    for (const QString& file : {photo, xray}) {
        Dialogs_.QueueFileName(file);
        Runner.Queue([](QDialog* d) {
            auto* f = static_cast<TPictureForm*>(d);
            f->OpenBtn->click();
            EXPECT_FALSE(f->Image().isNull());
            f->OKBtn->click();
            return 0;
        });
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        ASSERT_TRUE(DM->InsertPicture());
    }
    DM->OpenClientPictures(11);
    EXPECT_EQ(DM->PictureCount(), 2);
    ASSERT_TRUE(DM->TabQuery().Locate(QStringLiteral("PIC_PATH"), QStringLiteral("xray.tif")));
    const double key = DM->TabQuery().FieldByName(QStringLiteral("PIC_NO")).AsFloat();

    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPictureForm*>(d);
        EXPECT_EQ(f->Image().size(), QSize(16, 16));
        f->ProcessBtn->click();
        f->OKBtn->click();
        return 0;
    });
    const QString saved = Dir.path() + QStringLiteral("/processed.bmp");
    Runner.Queue([this, &saved](QDialog* d) {
        auto* s = static_cast<TStylerForm*>(d);
        s->FilterMBtn->click();
        // The curve: its low break point dragged up to the output 150, applied on release.
        Runner.Queue([s](QDialog* c) {
            auto* p = static_cast<TParCon*>(c);
            const TCurveState& curve = s->Curve();
            const auto at = [](int level, int out) {
                return QPoint(int(std::lround(141.0 * level / 256)),
                              143 - int(std::lround(143.0 * out / 256)));
            };
            p->MousePress(at(curve.LowLevel, curve.OutAtLow));
            p->MouseMove(at(curve.LowLevel, 151));
            p->MouseRelease();
            return QDialog::Accepted;
        });
        s->Contr2Btn->click();
        EXPECT_GE(s->Curve().OutAtLow, 145);
        Dialogs_.QueueFileName(saved);
        s->SaveBtn->click();
        return QDialog::Accepted;
    });
    EXPECT_FALSE(DM->UpdatePicture()); // nothing came back to the record
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES where PIC_NO = :No"),
                        {{QStringLiteral("No"), key}}),
              QStringLiteral("xray.tif"));
    const QImage result(saved);
    ASSERT_EQ(result.size(), QSize(16, 16));
    // The darkest column (40, just below the low break level) is lifted by the curve; the original
    // x-ray file is untouched.
    EXPECT_GT(qRed(result.pixel(0, 8)), 100);
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("xray.tif")));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("photo.jpg")));
}
