/*
 * Holds the Russian wording of the window's labels and of its messages about saving and about
 * recovering an interrupted save. Several messages are templates whose %s places are filled in by
 * the code that shows them, so the number and order of these places must stay in step with that
 * code. A new text needs an extern declaration seen before its definition, since a const pointer
 * at namespace scope is otherwise local to this file.
 */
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

// The path ends the text on a line of its own, with no full stop that could pass for part of the
// name.
const char* const SaveFailed = "Не удалось сохранить настройки в файл\n%s";
const char* const SaveNotAFile =
    "Под этим именем не обычный файл, а папка, канал или устройство; он оставлен как есть.";
// The full stop follows the inserted reason, so the reason should not bring its own.
const char* const SaveCannotOpen = "Файл нельзя открыть для записи: %s.";
const char* const SaveWriteFailed = "Ошибка записи: %s.";
const char* const SaveFileUnchanged = "Файл остался прежним.";
// Unlike the texts that call the file unchanged, this one admits a partial write. It names the
// copy and promises that the next start restores from it, so it must change if that recovery does.
const char* const SaveCopyKept =
    "Файл записан не до конца. Его прежнее содержимое сохранено в копии\n%s\n"
    "и вернётся в файл при следующем запуске программы.";
const char* const SaveFileBusy =
    "Файл сейчас занят другой программой. Ничего не записано, файл остался прежним.";
const char* const SaveFileUnread =
    "При запуске программы файл не удалось прочитать целиком, поэтому сохранение заменило бы "
    "в нём настройки, которых программа не видела. Ничего не записано, файл остался прежним.";
// The path here is the copy's, not the settings file's: the user is told to mend or delete the
// file and take what is needed from the copy.
const char* const SaveFileDamagedCopySetAside =
    "Файл не удаётся прочитать, а прежнее содержимое прерванного сохранения отложено в копии\n%s\n"
    "Сохранение заменило бы в файле настройки, которых программа не видела. Ничего не записано, "
    "файл остался прежним. Исправьте файл или удалите его, взяв нужное из копии.";
// Quotes the caption of SaveButton; change the two together.
const char* const SaveCanBeRetried =
    "Выбранные значения остались в окне: устраните причину и нажмите «Сохранить» ещё раз.";

// The path is the game folder's, not the file's.
const char* const AdministratorSaveQuestion =
    "Папка игры\n%s\nзащищена: записывать в неё может только администратор.\n\n"
    "Сохранить настройки с правами администратора?";
const char* const NothingSaved = "Настройки не сохранены.";
const char* const WaitingForAdministratorSave =
    "Настройки сохраняются с правами администратора. Подождите…";

// The file's path comes first and the copy's second, as in the three texts below. Swapped
// arguments would still compile and would point the user to the wrong file. Only this text lets
// the user delete the copy, because the program will not apply it.
const char* const InterruptedSaveCopyKept =
    "Прошлое сохранение настроек было прервано. Прежнее содержимое файла\n%s\n"
    "осталось в копии\n%s\n\n"
    "Файл с тех пор изменился, поэтому программа не стала его восстанавливать. "
    "Если в нём чего-то не хватает, возьмите это из копии; после этого копию можно удалить.";
const char* const InterruptedSaveNeedsRights =
    "Прошлое сохранение настроек было прервано, и файл\n%s\nзаписан не до конца. "
    "Его прежнее содержимое осталось в копии\n%s\n\n"
    "У вас нет права записи в этот файл, поэтому программа не смогла его восстановить. "
    "Верните себе это право и запустите программу снова, или восстановите файл из копии сами.";
// The file was not checked, so this text, unlike its two neighbours, does not say that it is
// incomplete.
const char* const InterruptedSaveFileBusy =
    "Прошлое сохранение настроек было прервано, но файл\n%s\nсейчас занят другой программой, "
    "поэтому программа не проверила его и показывает таким, какой он есть. "
    "Копия его прежнего содержимого\n%s\nостаётся на месте и будет применена при следующем "
    "запуске, когда файл освободится.";
const char* const InterruptedSaveNotAppliedYet =
    "Прошлое сохранение настроек было прервано, и файл\n%s\nзаписан не до конца. "
    "Вернуть в него прежнее содержимое сейчас не удалось (ошибка записи). "
    "Копия\n%s\nостаётся на месте и будет применена при следующем запуске программы.";

} // namespace texts
