/*
 * Finds the certificate and key for the web server's TLS and works out the certificate's SHA-256
 * fingerprint. If Config.ini names both files, they are resolved against the folder and must parse
 * as PEM and belong together. If it names neither, the program's own pair in the folder is reused
 * when its key matches. Otherwise a fresh self-signed P-256 certificate is made and written with
 * file mode 0600. All OpenSSL objects are held in unique_ptrs with matching free functions, so
 * every early return frees them.
 */
#include "platform/web/WebCertificate.h"

#include "core/storage/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

const QString kMadeCert = QStringLiteral("WebCert.pem");
const QString kMadeKey = QStringLiteral("WebKey.pem");
// Ten years of 366 days: 10 × 366 × 24 × 3600 = 316,224,000 seconds.
constexpr long kValidSeconds = 10L * 366 * 24 * 3600;

// Lets unique_ptr call an OpenSSL free function such as X509_free.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

Bio readBio(const QByteArray& data) {
    // A read-only memory BIO over the array's bytes, which are not copied; the array must outlive
    // the BIO.
    return Bio(BIO_new_mem_buf(data.constData(), int(data.size())));
}

QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the BIO's memory contents into a QByteArray.
    return QByteArray(data, qsizetype(size));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, which then fails to parse as PEM.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when the PEM key is the certificate's own.
bool keyMatches(const QByteArray& certPem, const QByteArray& keyPem) {
    const Bio certBio = readBio(certPem), keyBio = readBio(keyPem);
    const Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    const Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // Empty or unparsable input on either side gives false.
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

// A self-signed certificate for this machine with a fresh P-256 key: (certificate, key) as
// PEM; empty on failure.
std::pair<QByteArray, QByteArray> makeCertificate() {
    const Key key(EVP_EC_gen("P-256"));
    const Cert cert(X509_new());
    if (!key || !cert)
        return {};
    X509* x = cert.get();
    // Version value 2 means X.509 v3, which the extension added below needs.
    X509_set_version(x, 2);
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> serial(BN_new());
    // A random serial number of at most 127 bits.
    if (!serial || !BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)))
        return {};
    // Valid from a day in the past, so a client whose clock runs up to a day behind still accepts
    // it.
    X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x), kValidSeconds);
    X509_set_pubkey(x, key.get());
    // The host name is cut to 60 bytes, which is inside the 64-character limit on a common name.
    // An empty host name falls back to a fixed name.
    const QByteArray host = QSysInfo::machineHostName().toUtf8().left(60);
    const QByteArray name = host.isEmpty() ? QByteArray("timingplaymusic") : host;
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.constData()),
                               int(name.size()), -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(x, subject);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:FALSE")) {
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(x, key.get(), EVP_sha256()) == 0)
        return {};
    const Bio certOut(BIO_new(BIO_s_mem())), keyOut(BIO_new(BIO_s_mem()));
    if (!certOut || !keyOut || !PEM_write_bio_X509(certOut.get(), x) ||
        !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return {};
    return {bioText(certOut.get()), bioText(keyOut.get())};
}

} // namespace

// The certificate's SHA-256 digest as upper-case hex pairs joined by colons: 32 bytes give 95
// characters. Gives an empty text when the PEM does not parse.
QString CertificateFingerprint(const QByteArray& pem) {
    const Bio bio = readBio(pem);
    const Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!cert || X509_digest(cert.get(), EVP_sha256(), digest, &size) != 1)
        return QString();
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex(':').toUpper());
}

bool WebCertificateFor(const QString& folder, const QString& certFile, const QString& keyFile,
                       WebCertificate* out, QString* error) {
    const QDir dir(folder);
    // Either file named in Config.ini turns on the configured path, and then both must be given.
    if (!certFile.isEmpty() || !keyFile.isEmpty()) {
        if (certFile.isEmpty() || keyFile.isEmpty()) {
            *error = QStringLiteral("Config.ini 的 [Web] 中 CertFile 和 KeyFile 须一同给出。");
            return false;
        }
        // Relative paths are taken against the folder.
        out->certFile = dir.absoluteFilePath(certFile);
        out->keyFile = dir.absoluteFilePath(keyFile);
        const QByteArray cert = readAll(out->certFile);
        out->fingerprint = CertificateFingerprint(cert);
        // A fingerprint that cannot be computed means the certificate did not parse; the key must
        // also belong to it.
        if (out->fingerprint.isEmpty() || !keyMatches(cert, readAll(out->keyFile))) {
            *error = QStringLiteral("无法读取网页证书 %1 及其私钥 %2（文件缺失、格式不是 PEM "
                                    "或私钥与证书不符）。")
                         .arg(DisplayPath(out->certFile), DisplayPath(out->keyFile));
            return false;
        }
        return true;
    }
    out->certFile = dir.filePath(kMadeCert);
    out->keyFile = dir.filePath(kMadeKey);
    const QByteArray cert = readAll(out->certFile);
    // The program's own pair is reused only when the key matches; a missing, broken or mismatched
    // pair is replaced.
    if (keyMatches(cert, readAll(out->keyFile))) {
        out->fingerprint = CertificateFingerprint(cert);
        return true;
    }
    const auto [newCert, newKey] = makeCertificate();
    if (newCert.isEmpty()) {
        *error = QStringLiteral("无法生成网页证书。");
        return false;
    }
    // Both files are written with mode 0600, the certificate as well as the key.
    const FileWriteOptions privateFile{0600, false};
    const std::pair<QString, QByteArray> files[] = {{out->keyFile, newKey},
                                                    {out->certFile, newCert}};
    // The key is written first. A write that fails part way leaves a pair whose key does not
    // match, so the next call makes a new one.
    for (const auto& [path, data] : files) {
        const FileWriteResult written = WriteFileSafely(path, data, privateFile);
        if (!written.ok()) {
            *error = written.message;
            return false;
        }
    }
    out->fingerprint = CertificateFingerprint(newCert);
    return true;
}
