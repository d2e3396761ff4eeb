#pragma once

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
struct Settings;

// The web page's part of "系统设置": whether the running engine serves it, on which address and
// port, and with which certificate and key files (empty: the program makes its own); below,
// where the engine serves it now and, on an address other than loopback, the SHA-256
// fingerprint of its HTTPS certificate, both read-only and selectable, as the engine tells.
class WebSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit WebSettingsGroup(QWidget* parent = nullptr);

    void load(const Settings& settings);
    // The group's values into the [Web] fields of settings.
    void store(Settings* settings) const;
    // Why the values cannot be saved, in Chinese; empty when they can.
    QString refusal() const;
    // Where the engine serves the page now (empty: it does not) and the certificate's
    // fingerprint (empty: not over HTTPS).
    void showServed(const QString& url, const QString& fingerprint);

private:
    void followAddress();

    QCheckBox* chkWebEnabled;
    QLineEdit* edtWebAddress;
    QSpinBox* spnWebPort;
    QLineEdit* edtWebCertFile;
    QLineEdit* edtWebKeyFile;
    QLineEdit* edtWebUrl;
    QLabel* lblWebFingerprint;
    QPlainTextEdit* memWebFingerprint;
};
