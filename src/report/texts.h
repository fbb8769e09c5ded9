// Every text of the run's report area in one place: the overall verdict's messages, the
// banner, the progress line, the technical table, the verdict block and the issue list.
// Placeholders are FormatText's; widths count code points.
#pragma once

#include <string_view>

namespace lorvane::texts {

// Overall verdict.
inline constexpr std::string_view kVerdictDNSFailure = "Сбой DNS: сервер не найден.";
inline constexpr std::string_view kVerdictUDPBlocked =
    "КРИТИЧНО: UDP заблокирован провайдером. RDP вынужден работать в аварийном режиме TCP "
    "Fallback (возможны частые глухие зависания).";
inline constexpr std::string_view kVerdictOffline =
    "КРИТИЧНО: Сервер полностью недоступен по TCP и UDP. Проверьте интернет или подключение к "
    "OpenVPN.";
inline constexpr std::string_view kVerdictExcellent =
    "Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
inline constexpr std::string_view kVerdictFair =
    "Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";
inline constexpr std::string_view kVerdictPoor =
    "Потери > 2%% (факт: %.1f%%) или джиттер > 50мс (факт: %.1fмс). Работа в RDP будет "
    "некомфортной, проблема на линии связи.";

// Colours.
inline constexpr std::string_view kBold = "\033[1m";
inline constexpr std::string_view kRed = "\033[1;31m";
inline constexpr std::string_view kGreen = "\033[1;32m";
inline constexpr std::string_view kYellow = "\033[1;33m";
inline constexpr std::string_view kCyan = "\033[1;36m";
inline constexpr std::string_view kReset = "\033[0m";

// Banner.
inline constexpr std::string_view kBannerTitle =
    "          ⚡ Lorvane: Экспресс-диагностика сети RDP ⚡         ";
inline constexpr std::string_view kModeOpenVPN = "🔐 Корпоративная сеть OpenVPN (туннель)";
// Followed by GatewayHost and kModeGatewayTail.
inline constexpr std::string_view kModeGatewayHead = "🌐 Интернет / RD Gateway ";
inline constexpr std::string_view kModeGatewayTail = " (без VPN)";
inline constexpr std::string_view kBannerMode = " 📡 Режим сети:  %s\n";
inline constexpr std::string_view kBannerServer = " 🎯 Сервер:      %s (TCP:%d, UDP:%d)\n";
inline constexpr std::string_view kBannerParameters =
    " 📦 Параметры:   %d пакетов по 64 байта (~%.1f КБ трафика), %d пак/сек\n";
inline constexpr std::string_view kBannerPlatform =
    " 💻 Платформа:   %s/%s (Без требований UAC/Admin)\n";

// Progress line.
inline constexpr std::string_view kProgressLine = "\r  %-10s [%s] %3d/%-3d  RTT: %-12s";
inline constexpr std::string_view kLossMarker = "ПОТЕРЯ";
inline constexpr std::string_view kProgressRTT = "%.1f ms";

// Technical table.
inline constexpr std::string_view kSummaryTitle = "📊 ТЕХНИЧЕСКИЙ ОТЧЕТ (ДЛЯ IT-СЛУЖБЫ):";
inline constexpr std::string_view kTableRow = "%-8s | %-12s | %-14s | %-10s | %-10s | %-8s\n";
inline constexpr std::string_view kTableRule =
    "---------+--------------+----------------+------------+------------+---------";
inline constexpr std::string_view kTableHeader[] = {
    "Протокол", "Потери (%)", "RTT Мин/Ср/Макс", "Медиана", "Джиттер", "OoO (Сбой)"};
inline constexpr std::string_view kCellLoss = "%d/%d (%.1f%%)";
inline constexpr std::string_view kCellRTT = "%.1f/%.1f/%.1f";
inline constexpr std::string_view kCellMs = "%.1f ms";
inline constexpr std::string_view kCellAbsent = "N/A";
inline constexpr std::string_view kCellAbsentCount = "-";

// Verdict block.
inline constexpr std::string_view kTitleExcellent = "🟢 ВЕРДИКТ: ОТЛИЧНО";
inline constexpr std::string_view kTitleFair = "🟡 ВЕРДИКТ: УДОВЛЕТВОРИТЕЛЬНО";
inline constexpr std::string_view kTitlePoor = "🔴 ВЕРДИКТ: ПРОБЛЕМА";

// Issue list.
inline constexpr std::string_view kIssuesHeading = "🛠  ДИАГНОСТИЧЕСКИЙ РАЗБОР И РЕКОМЕНДАЦИИ:";
inline constexpr std::string_view kBadgeOK = "[🟢 ОК]";  // Cyrillic О and К
inline constexpr std::string_view kBadgeInfo = "[ℹ️ ИНФО]";
inline constexpr std::string_view kBadgeWarning = "[🟡 ВНИМАНИЕ]";
inline constexpr std::string_view kBadgeCritical = "[🔴 КРИТИЧНО]";
inline constexpr std::string_view kIssueLine = "%d. %s %s\n";
inline constexpr std::string_view kIssueCause = "   📝 Причина: %s\n";
inline constexpr std::string_view kIssueActions = "   💡 Что сделать:\n";
inline constexpr std::string_view kIssueAction = "      • %s\n";

// Detail section (-detail).
inline constexpr std::string_view kDetailHeading = "🔎 ПОДРОБНЫЙ РАЗБОР (-detail):";
inline constexpr std::string_view kDetailRow = " %-31s %s\n";
inline constexpr std::string_view kDetailLostToServer = "Потери UDP по пути к серверу:";
inline constexpr std::string_view kDetailLostFromServer = "Потери UDP на обратном пути:";
inline constexpr std::string_view kDetailLostUnknown = "Направление потерь неизвестно:";
inline constexpr std::string_view kDetailJitterToServer = "Джиттер по пути к серверу:";
inline constexpr std::string_view kDetailJitterFromServer = "Джиттер на обратном пути:";
inline constexpr std::string_view kDetailDirections = "Направления UDP:";
inline constexpr std::string_view kDetailNoStamps = "не определить (ответы без отметок сервера)";
inline constexpr std::string_view kDetailNoAnswers = "не определить (ответов UDP нет)";
inline constexpr std::string_view kDetailDuplicates = "Повторные ответы UDP:";
inline constexpr std::string_view kDetailGateway = "RD Gateway:";
inline constexpr std::string_view kDetailGatewayResult = "%s:%d — %d/%d подключений";
inline constexpr std::string_view kDetailGatewayTimes = " (%s ms)";
inline constexpr std::string_view kDetailGatewayError = ", ошибка: %s";
inline constexpr std::string_view kDetailGatewayNotChecked = "не проверялся (режим OpenVPN)";
inline constexpr std::string_view kDetailConclusions = "   💡 Выводы:\n";

}  // namespace lorvane::texts
