#include "res/Texts.h"

// This file is the only one whose literals hold non-ASCII text; it is
// written in UTF-8 and its execution character set is chosen per platform.
namespace texts {

const char* const WindowTitle = "Skarvane Configurator";
const char* const ScreenModeLabel = "Режим экрана:";
const char* const FullScreenCheck = "Полный экран";
const char* const VSyncCheck = "Вертикальная синхронизация";
const char* const MsaaLabel = "Режим сглаживания:";
const char* const AnisoLabel = "Анизотропная фильтрация:";
const char* const ViewDistanceLabel = "Дальность обзора:";
const char* const MouseLabel = "Чувствительность мыши:";
// Cyrillic Ha and U, not Latin X and Y.
const char* const MouseXLabel = "Ось Х";
const char* const MouseYLabel = "Ось У";
const char* const SaveButton = "Сохранить";
const char* const ResetButton = "Сброс";
const char* const CancelButton = "Отмена";

const char* const MsaaOff = "Отключить";

const char* const SaveFailed = "Не удалось сохранить настройки в файл\n%s";
const char* const SaveNotAFile =
    "Под этим именем не обычный файл, а папка, канал или устройство; он оставлен как есть.";
const char* const SaveCannotOpen = "Файл нельзя открыть для записи: %s.";
const char* const SaveWriteFailed = "Ошибка записи: %s.";
const char* const SaveCanBeRetried =
    "Выбранные значения остались в окне: устраните причину и нажмите «Сохранить» ещё раз.";

} // namespace texts
