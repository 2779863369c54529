#include "files/file_errors.h"

#include <cerrno>
#include <cstring>

namespace {

struct FileErrorSentence {
    int code;
    const char* sentence;
};

// The reasons a save, an open, a rename or a delete fails in practice.
constexpr FileErrorSentence SENTENCES[] = {
    {ENOSPC, "磁盘已经满了，放不下这个文件。请删掉一些不用的文件再试。"},
    {EDQUOT, "你的磁盘空间用完了，放不下这个文件。请删掉一些不用的文件再试。"},
    {EACCES, "没有权限使用这个位置的文件。请换一个文件夹（比如“文档”）再试。"},
    {EPERM, "系统不允许这样操作这个文件。请换一个文件夹再试。"},
    {EROFS, "这个位置只能读、不能写（比如光盘或受保护的磁盘）。请换一个文件夹再试。"},
    {ENAMETOOLONG, "文件名太长了。请起一个短一点的名字。"},
    {ENOENT, "找不到这个文件或文件夹，它可能已被移走或删除。"},
    {ENOTDIR, "路径里有一段不是文件夹。请重新选择位置。"},
    {EISDIR, "这是一个文件夹，不是文件。"},
    {EEXIST, "已经有同名的文件了。请换一个名字。"},
    {EBUSY, "这个文件正被别的程序使用。请关掉那个程序再试。"},
    {EMFILE, "同时打开的文件太多了。请关掉一些程序再试。"},
    {EIO, "读写磁盘时出错了，磁盘或 U 盘可能有问题。"},
    {EINVAL, "这个名字或位置不能用。请换一个名字（不要用特殊符号）再试。"},
};

}  // namespace

QString explain_file_error(const QString& message) {
    for (const FileErrorSentence& entry : SENTENCES) {
        // The text the library gives for this code now, in the locale the editor runs in.
        const QString system_text = QString::fromLocal8Bit(std::strerror(entry.code));
        if (!system_text.isEmpty() && message.contains(system_text, Qt::CaseInsensitive)) {
            return QString::fromUtf8(entry.sentence) + QStringLiteral("\n\n") + message;
        }
    }
    return message;
}
