// "校园" of a player's page: every player of the central schedule, read from the server on a
// thread of the read's own, never on the engine's.

#include "platform/web/WebRouter.h"

void WebRouter::setCampusReader(CampusReader read) {
    m_campus = read ? std::make_unique<WebCampus>(std::move(read)) : nullptr;
}

HttpResponse WebRouter::campus() {
    if (!m_campus)
        return ErrorResponse(404, QStringLiteral("没有这个接口。"));
    const std::optional<CampusRead> read = m_campus->read();
    if (!read)
        return ErrorResponse(503, QStringLiteral("无法读取中心服务器: 连接超时"));
    if (!read->error.isEmpty())
        return ErrorResponse(503, QStringLiteral("无法读取中心服务器: ") + read->error);
    return JsonTextResponse(200, CampusJson(read->players));
}
