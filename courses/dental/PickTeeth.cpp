/*
 * Shows a modal dialog for choosing a tooth or a whole jaw and plugs it into three places that ask
 * for one. Clicks on the picture pass through eventFilter to PickAt, while the jaw buttons call
 * PickObject directly; both paths end in PickObject, which reads the object and keeps its number,
 * code and name in the form. PickTeeth copies these out after OK. InstallToothPickers assigns the
 * callbacks, so it has to run before those places can open the dialog.
 */
#include "courses/dental/PickTeeth.h"

#include "catalogue/diagnoses/StandardPick.h"
#include "catalogue/objects/ObjData.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Localization.h"
#include "core/ui/ModalRunner.h"
#include "courses/lines/OrdJob.h"
#include "finance/services/OjbsForm.h"
#include "pictures/PictureForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TPickTeethForm::TPickTeethForm(TDatabase& db, QWidget* parent) : QDialog(parent), FDb(db)
{
    setObjectName(QStringLiteral("PickTeethForm"));
    setWindowTitle(QStringLiteral("Выбор зуба"));
    JawImage = new QLabel(this);
    JawImage->setObjectName(QStringLiteral("JawImage"));
    JawImage->setFixedSize(416, 142);
    JawImage->setPixmap(QPixmap::fromImage(JawPicture()));
    JawImage->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so the dialog watches the label's mouse events in eventFilter.
    JawImage->installEventFilter(this);
    TeethNameE = new QLineEdit(this);
    TeethNameE->setObjectName(QStringLiteral("TeethNameE"));
    TeethNameE->setReadOnly(true);
    TeethNameE->setMaximumWidth(90);
    const auto button = [this](const char* name, const char* text, int objNo) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(24, 20);
        // Push buttons in a QDialog are auto-default, and a focused one would take Enter;
        // switching that off keeps Enter on OK.
        b->setAutoDefault(false);
        b->setToolTip(objNo == 33 ? QStringLiteral("Верхняя челюсть")
                                  : QStringLiteral("Нижняя челюсть"));
        connect(b, &QPushButton::clicked, this, [this, objNo] { PickObject(objNo); });
        return b;
    };
    Btn1 = button("Btn1", "1", 33);
    Btn2 = button("Btn2", "2", 33);
    // Qt's tab order follows creation, so making Btn4 before Btn3 moves the focus 1, 2, 4, 3, row
    // by row as the grid shows them.
    Btn4 = button("Btn4", "4", 34);
    Btn3 = button("Btn3", "3", 34);
    auto* jaws = new QGridLayout;
    jaws->setSpacing(1);
    jaws->addWidget(Btn1, 0, 0);
    jaws->addWidget(Btn2, 0, 1);
    jaws->addWidget(Btn4, 1, 0);
    jaws->addWidget(Btn3, 1, 1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Объект:"), this));
    bottom->addWidget(TeethNameE);
    bottom->addLayout(jaws);
    bottom->addStretch(1);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    layout->addWidget(JawImage);
    layout->addLayout(bottom);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    LocalizeForm(this);
    resize(416, 207);
}

bool TPickTeethForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == JawImage) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The position is relative to the label, not the dialog, so it goes to ToothAt without
            // conversion.
            const auto* e = static_cast<QMouseEvent*>(event);
            PickAt(int(e->position().x()), int(e->position().y()));
            return true;
        }
        // Qt delivers an ordinary press before the double click, so PickAt has already chosen the
        // tooth and only the OK is left.
        if (event->type() == QEvent::MouseButtonDblClick) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPickTeethForm::PickAt(int x, int y)
{
    // PickObject must come first: the frame is drawn from the ObjNo it stores.
    PickObject(ToothAt(x, y));
    JawImage->setPixmap(QPixmap::fromImage(JawPicture(ToothFrame(ObjNo))));
}

void TPickTeethForm::PickObject(int objNo)
{
    // The number is kept whatever the read returns, so a picked object can have a number and an
    // empty code.
    ObjNo = objNo;
    const TObjNode node = ReadObj(FDb, objNo);
    ObjCode = node.Code;
    ObjName = node.Name;
    TeethNameE->setText(ObjCode);
}

bool PickTeeth(QWidget* parent, TPickedTooth& picked)
{
    TPickTeethForm form(RequireMainDatabase(), parent);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    picked.ObjNo = form.ObjNo;
    picked.Code = form.ObjCode;
    picked.Name = form.ObjName;
    return true;
}

void InstallToothPickers()
{
    // OK with nothing picked counts here: objNo becomes 0 and the result is true, unlike the
    // picture's picker below, which refuses object 0.
    TOrdJobForm::ToothPicker() = [](double& objNo) {
        TPickedTooth picked;
        if (!PickTeeth(nullptr, picked))
            return false;
        objNo = picked.ObjNo;
        return true;
    };
    // A picture names its tooth by the code; with nothing picked the text stays.
    RegisterToothPicker([](QString& tooth) {
        TPickedTooth picked;
        if (!PickTeeth(nullptr, picked) || picked.ObjNo == 0)
            return false;
        // A tooth without its row in the objects still has its number.
        const QString code = !picked.Code.isEmpty() ? picked.Code
                             : ToothNumber(picked.ObjNo) != 0
                                 ? QString::number(ToothNumber(picked.ObjNo))
                                 : QString();
        // An object with neither a code nor a tooth number has nothing to write, so the old text
        // stays.
        if (code.isEmpty())
            return false;
        tooth = code;
        return true;
    });
    // The services register's "Объект:" filter.
    ServicesToothPicker() = [](double& objNo, QString& name) {
        TPickedTooth picked;
        if (!PickTeeth(nullptr, picked))
            return false;
        objNo = picked.ObjNo;
        name = picked.Name.isEmpty() ? picked.Code : picked.Name;
        return true;
    };
}
