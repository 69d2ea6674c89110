#include "platform/gui/FileErrors.h"

#include <cerrno>

namespace zorvik {
namespace {

QString WithReason(const QString& first, const QString& reason) {
    return reason.isEmpty() ? first : first + u'\n' + reason;
}

}  // namespace

QString FileErrorReason(int error) {
    switch (error) {
        case 0: return {};
        case EACCES:
        case EPERM: return QStringLiteral("この ファイルを つかう きょかが ありません。");
        case EROFS: return QStringLiteral("ここは かきこめない ばしょです。");
        case ENOSPC:
        case EDQUOT: return QStringLiteral("ディスクが いっぱいです。");
        case ENOENT: return QStringLiteral("ファイルか フォルダが みつかりません。");
        case ENOTDIR: return QStringLiteral("フォルダの なまえが ちがいます。");
        case EISDIR: return QStringLiteral("これは フォルダです。");
        case EFBIG: return QStringLiteral("ファイルが おおきすぎます。");
        case ENODEV: return QStringLiteral("ふつうの ファイルでは ありません。");
        case ENAMETOOLONG: return QStringLiteral("なまえが ながすぎます。");
        case EIO: return QStringLiteral("ディスクの よみかきで まちがいが おきました。");
        case EMFILE:
        case ENFILE:
        case ENOMEM: return QStringLiteral("コンピュータが いそがしいです。もういちど ためしてください。");
        default: return QStringLiteral("ファイルを つかえませんでした（ばんごう %1）。").arg(error);
    }
}

QString OpenFailedText(const QString& path, const QString& reason) {
    return WithReason(QStringLiteral("「%1」を ひらけません。").arg(path), reason);
}

QString WriteFailedText(const QString& path, const QString& reason) {
    return WithReason(QStringLiteral("「%1」に かきこめません。").arg(path), reason);
}

QString OpenFailedText(const QString& path, int error) { return OpenFailedText(path, FileErrorReason(error)); }

QString WriteFailedText(const QString& path, int error) { return WriteFailedText(path, FileErrorReason(error)); }

}  // namespace zorvik
