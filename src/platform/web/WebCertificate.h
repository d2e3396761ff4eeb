#pragma once

#include <QString>

// The certificate the web page is served with over HTTPS, and its SHA-256 fingerprint
// ("AB:CD:..."), by which a browser's user can tell it is the right one.
struct WebCertificate {
    QString certFile, keyFile;
    QString fingerprint;
};

// The certificate given by the operator (certFile and keyFile, both or neither; a relative
// path is taken from `folder`), or else the one made earlier in `folder`, or else a new
// self-signed one with a fresh key, written to `folder` readable by the owner only. False with
// *error (in Chinese) when the given files do not read, their key does not match, or the new
// one cannot be written.
bool WebCertificateFor(const QString& folder, const QString& certFile, const QString& keyFile,
                       WebCertificate* out, QString* error);

// The SHA-256 fingerprint of the PEM certificate, colon-separated upper-case hex; empty when
// it does not read.
QString CertificateFingerprint(const QByteArray& pem);
