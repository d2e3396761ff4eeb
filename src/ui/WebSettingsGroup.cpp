/*
 * Lays out the web settings. load copies Settings into the inputs, store writes them back trimmed,
 * refusal checks them before saving, and showServed shows what the running engine reports.
 * followAddress shows the fingerprint row only for an address that is not loopback or while a
 * fingerprint is shown. It runs on every address edit and after each showServed.
 */
#include "ui/WebSettingsGroup.h"

#include "core/storage/Settings.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

// Shown in the URL box whenever the engine reports no address.
const QString kNotServed = QStringLiteral("未启动");

QLineEdit* addLine(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// "localhost" is served on 127.0.0.1, as the engine does.
bool isLoopback(const QString& address) {
    const QString host = address.trimmed();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

WebSettingsGroup::WebSettingsGroup(QWidget* parent) : QGroupBox(QStringLiteral("网页"), parent) {
    setObjectName(QStringLiteral("grpWeb"));
    chkWebEnabled = new QCheckBox(QStringLiteral("启用网页"), this);
    chkWebEnabled->setObjectName(QStringLiteral("chkWebEnabled"));
    edtWebAddress = addLine(this, "edtWebAddress");
    spnWebPort = new QSpinBox(this);
    spnWebPort->setObjectName(QStringLiteral("spnWebPort"));
    // Port 0 cannot be chosen, which is why load replaces a stored 0.
    spnWebPort->setRange(1, 65535);
    edtWebCertFile = addLine(this, "edtWebCertFile");
    edtWebKeyFile = addLine(this, "edtWebKeyFile");
    for (QLineEdit* file : {edtWebCertFile, edtWebKeyFile})
        file->setPlaceholderText(QStringLiteral("留空：由程序生成"));
    edtWebUrl = addLine(this, "edtWebUrl");
    edtWebUrl->setReadOnly(true);
    edtWebUrl->setText(kNotServed);
    // The fingerprint wraps anywhere but copies as the one line it is.
    memWebFingerprint = new QPlainTextEdit(this);
    memWebFingerprint->setObjectName(QStringLiteral("memWebFingerprint"));
    memWebFingerprint->setReadOnly(true);
    memWebFingerprint->setTabChangesFocus(true);
    memWebFingerprint->setWordWrapMode(QTextOption::WrapAnywhere);
    memWebFingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memWebFingerprint->setPlaceholderText(QStringLiteral("网页以 HTTPS 运行后显示"));
    // Three lines of the fixed font plus 12 pixels for frame and margins.
    memWebFingerprint->setFixedHeight(memWebFingerprint->fontMetrics().lineSpacing() * 3 + 12);
    // At least 24 fixed-width characters wide; a longer fingerprint wraps within the three lines.
    memWebFingerprint->setMinimumWidth(
        memWebFingerprint->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('0'))) + 12);

    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(chkWebEnabled);
    form->addRow(QStringLiteral("地址:"), edtWebAddress);
    form->addRow(QStringLiteral("端口:"), spnWebPort);
    form->addRow(QStringLiteral("证书文件:"), edtWebCertFile);
    form->addRow(QStringLiteral("私钥文件:"), edtWebKeyFile);
    form->addRow(QStringLiteral("网页地址:"), edtWebUrl);
    lblWebFingerprint = new QLabel(QStringLiteral("证书指纹\n(SHA-256):"), this);
    lblWebFingerprint->setObjectName(QStringLiteral("lblWebFingerprint"));
    form->addRow(lblWebFingerprint, memWebFingerprint);

    // As wide with the fingerprint's row hidden as with it shown.
    setMinimumWidth(sizeHint().width());
    connect(edtWebAddress, &QLineEdit::textChanged, this, &WebSettingsGroup::followAddress);
    // An empty address is not loopback, so the row starts out shown.
    followAddress();
}

void WebSettingsGroup::load(const Settings& settings) {
    chkWebEnabled->setChecked(settings.webEnabled);
    edtWebAddress->setText(settings.webAddress);
    // A port that does not read (0) shows the default.
    spnWebPort->setValue(settings.webPort != 0 ? settings.webPort : Settings().webPort);
    edtWebCertFile->setText(settings.webCertFile);
    edtWebKeyFile->setText(settings.webKeyFile);
}

void WebSettingsGroup::store(Settings* settings) const {
    settings->webEnabled = chkWebEnabled->isChecked();
    settings->webAddress = edtWebAddress->text().trimmed();
    // The spin box range of 1 to 65535 fits quint16, so the cast cannot wrap.
    settings->webPort = quint16(spnWebPort->value());
    settings->webCertFile = edtWebCertFile->text().trimmed();
    settings->webKeyFile = edtWebKeyFile->text().trimmed();
}

QString WebSettingsGroup::refusal() const {
    // Values of a page that is off are kept as they are, to be put right when it is turned on.
    if (!chkWebEnabled->isChecked())
        return {};
    const QString address = edtWebAddress->text().trimmed();
    // Anything other than "localhost" must parse as an IPv4 or IPv6 address, so a host name is
    // refused, and an empty address is refused too. Unlike isLoopback, this check does not accept
    // other spellings.
    if (address != QLatin1String("localhost") && QHostAddress(address).isNull())
        return QStringLiteral("网页服务的地址“%1”不是 IP 地址。").arg(address);
    // Only one of the two files filled in is refused. Both empty lets the program make its own;
    // both filled uses the given files.
    if (edtWebCertFile->text().trimmed().isEmpty() != edtWebKeyFile->text().trimmed().isEmpty())
        return QStringLiteral("证书文件和私钥文件须同时填写，或同时留空。");
    return {};
}

void WebSettingsGroup::showServed(const QString& url, const QString& fingerprint) {
    edtWebUrl->setText(url.isEmpty() ? kNotServed : url);
    // Scrolls a long URL back to its start.
    edtWebUrl->setCursorPosition(0);
    memWebFingerprint->setPlainText(fingerprint);
    // A fingerprint that has just appeared or been cleared changes whether the row is shown.
    followAddress();
}

void WebSettingsGroup::followAddress() {
    // Over plain HTTP on loopback there is no certificate to tell, unless the engine serves
    // elsewhere (--web) all the same.
    const bool tls =
        !isLoopback(edtWebAddress->text()) || !memWebFingerprint->toPlainText().isEmpty();
    lblWebFingerprint->setVisible(tls);
    memWebFingerprint->setVisible(tls);
}
