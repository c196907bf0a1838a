// VxDataObject: BLOB attributes. Their contents never travel as attribute
// values: a client reads them chunk by chunk (a read transfer the
// connection holds open until the last chunk), writes them as an announced
// size, chunks and a confirm (a write transfer in a database transaction of
// its own), or moves a whole BLOB between the database and a file in one
// call. The file members hold one buffer of the attribute's chunk size.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/nil_const.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/session.h"
#include "odbc/connection.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// Files of this size and more cannot be announced as a 32-bit count.
constexpr std::int64_t largestBlobFile = std::int64_t{1} << 31;

bool failed(std::uint32_t answer) noexcept { return static_cast<std::int32_t>(answer) < 0; }

[[noreturn]] void raiseFileError(const std::string& what, const std::string& fileName)
{
    raiseError(VxMsgErrorAccessingFile, what, fileName);
}

[[noreturn]] void raiseSystemError(int code, const std::string& fileName)
{
    raiseFileError("BLOB " + std::to_string(code), fileName);
}

// Closes the descriptor; a failure is traced under the member's name and
// otherwise ignored.
void closeIgnoringErrors(int descriptor, const char* member) noexcept
{
    if (::close(descriptor) != 0) QYX_TRACE(2, member << "(): Ignoring error on close: " << errno);
}

// ---- The common checks ----

enum class BlobUse {
    // setBlobAttributeSize, setBlobAttribute: a stored object.
    write,
    // getBlobAttribute and the file members: a stored object and chunks of
    // a positive size.
    chunks,
    // confirmBlobAttribute, cancelBlobAttribute: no key of a stored or
    // inserted object.
    ending,
};

struct BlobAttribute {
    HRESULT refused = S_OK;
    std::int32_t index = -1;
    SPtr<NBwAttrInfo> attribute;
};

// The checks of every BLOB member in their order; an unknown name raises
// 10039, the other checks report. A chunk size that is not positive would
// never end a read, so such an attribute is refused as no BLOB attribute.
BlobAttribute checkedBlobAttribute(NBwClass& object, NBwClDesc& descriptor, BSTR attrName, const char* member,
                                   BlobUse use)
{
    BlobAttribute blob;
    const std::string name = utf8FromBstr(attrName);
    if (use != BlobUse::ending && object.isPersistent() == 0) {
        blob.refused = reportStatus(VxMsgBlobNotFromDb, name, descriptor.getName());
        return blob;
    }
    blob.attribute = descriptor.findAttrInfo(name, blob.index, 1);
    if (use == BlobUse::ending && blob.index < descriptor.getKeyCount() && object.isPersistentOrInserted() != 0) {
        blob.refused = reportStatus(VxMsgModifyKey, blob.attribute->getName(), descriptor.getName());
    } else if (blob.attribute->getDomainType() != domTypeBlob ||
               (use == BlobUse::chunks && blob.attribute->getChunkSize() <= 0)) {
        blob.refused = reportStatus(VxMsgIllegalAttribute, member, descriptor.getName(), blob.attribute->getName());
    }
    return blob;
}

// ---- The file a BLOB is read into ----

// The folder part of a path ("." for none).
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a file name leads to through its symbolic links.
struct Destination {
    enum Kind { missing, regular, other } kind = other;
    std::string path;
    mode_t permissions = 0;
};

Destination destinationOf(const std::string& name)
{
    // As many links as the kernel follows; a longer chain is left to open.
    constexpr int maxLinks = 40;
    Destination destination;
    if (name.empty()) return destination;
    std::string path = name;
    for (int links = 0; links <= maxLinks; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) destination = {Destination::missing, path, 0};
            return destination;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISREG(status.st_mode)) destination = {Destination::regular, path, status.st_mode & 0777};
            return destination;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return destination;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return destination;
}

// The file creation mask of the process, which a new file obeys.
mode_t creationMask() noexcept
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A regular file (an existing one, or a new one in an existing folder) is
// written as a new temporary file beside the file the name leads to, with
// that file's permissions, and takes its place only when it is complete: a
// failure leaves an existing file as it was and no partial one. Whatever
// else a name leads to (a pipe, a device), and an existing file whose
// folder takes no new file, is written in place. Every failure to open,
// write or put the file in place raises 10105 with the file name.
class BlobOutputFile {
public:
    explicit BlobOutputFile(const std::string& name) : name_(name)
    {
        const Destination destination = destinationOf(name);
        // A file that could not be replaced in place is not replaced.
        if (destination.kind == Destination::regular &&
            ::faccessat(AT_FDCWD, destination.path.c_str(), W_OK, AT_EACCESS) != 0)
            raiseSystemError(errno, name_);
        if (destination.kind != Destination::other) {
            const mode_t permissions =
                destination.kind == Destination::regular ? destination.permissions : (0666 & ~creationMask());
            const int code = openTemporary(folderOf(destination.path), permissions);
            if (code == 0) {
                target_ = destination.path;
                return;
            }
            if (destination.kind == Destination::missing) raiseSystemError(code, name_);
        }
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor_ < 0) raiseSystemError(errno, name_);
    }
    ~BlobOutputFile() { abandon(); }
    BlobOutputFile(const BlobOutputFile&) = delete;
    BlobOutputFile& operator=(const BlobOutputFile&) = delete;

    // Writes the bytes: 0, the system error code, or -1 when fewer bytes
    // were written.
    int write(const void* data, std::size_t length) const noexcept
    {
        if (length == 0) return 0;
        const ssize_t written = ::write(descriptor_, data, length);
        if (written < 0) return errno;
        return static_cast<std::size_t>(written) == length ? 0 : -1;
    }
    // The file is complete: closed and, written beside it, put in place.
    void finish()
    {
        const int descriptor = std::exchange(descriptor_, -1);
        if (temporary_.empty()) {
            closeIgnoringErrors(descriptor, "getBlobAttributeToFile");
            return;
        }
        if (::close(descriptor) != 0) raiseSystemError(errno, name_);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) raiseSystemError(errno, name_);
        temporary_.clear();
    }
    // Closes the file; a temporary one is removed.
    void abandon() noexcept
    {
        if (descriptor_ >= 0) closeIgnoringErrors(std::exchange(descriptor_, -1), "getBlobAttributeToFile");
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
    }

private:
    // A new file in the folder with the permissions: 0, or the system
    // error code (nothing is left then).
    int openTemporary(const std::string& folder, mode_t permissions)
    {
        std::string path = folder + "/.blob-XXXXXX";
        const int descriptor = ::mkostemp(path.data(), O_CLOEXEC);
        if (descriptor < 0) return errno;
        if (::fchmod(descriptor, permissions) != 0) {
            const int code = errno;
            ::close(descriptor);
            ::unlink(path.c_str());
            return code;
        }
        descriptor_ = descriptor;
        temporary_ = path;
        return 0;
    }

    std::string name_;
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
};

// Reads up to the count of bytes; the count read, or -1 with errno.
ssize_t readSome(int descriptor, void* buffer, std::size_t count) noexcept
{
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

HRESULT VxDataObject::getBlobAttribute(BSTR attrName, std::int32_t* all, VARIANT* result)
{
    return framed(Member::getBlobAttribute, [&]() -> HRESULT {
        if (all == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "getBlobAttribute", BlobUse::chunks);
        if (blob.refused != S_OK) return blob.refused;
        VariantInit(result);
        const std::int32_t chunk = blob.attribute->getChunkSize();
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(chunk));
        if (bytes == nullptr) return reportStatus(VxMsgOleAllocationError);
        result->vt = VT_ARRAY | VT_UI1;
        result->parray = bytes;
        // A failure or a null value gives VT_NULL, without the array.
        const auto giveNull = [&] {
            SafeArrayDestroy(bytes);
            VariantInit(result);
            result->vt = VT_NULL;
        };
        std::int32_t done = 0;
        std::int32_t length = 0;
        std::int32_t null = 0;
        std::uint32_t answer = 0;
        try {
            answer = object_->getBlobAttribute(blob.index, bytes->pvData, done, length, null);
        } catch (...) {
            giveNull();
            throw;
        }
        if (failed(answer) || null != 0) {
            giveNull();
        } else {
            if (length != chunk) {
                const SAFEARRAYBOUND delivered{static_cast<std::uint32_t>(length), 0};
                SafeArrayRedim(bytes, &delivered);
            }
            *all = done != 0 ? -1 : 0;
        }
        if (failed(answer)) raiseNewest();
        return S_OK;
    });
}

HRESULT VxDataObject::setBlobAttributeSize(BSTR attrName, std::int32_t size)
{
    return framed(Member::setBlobAttributeSize, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "setBlobAttributeSize", BlobUse::write);
        if (blob.refused != S_OK) return blob.refused;
        if (failed(object_->setBlobAttributeSize(blob.index, size))) raiseNewest();
        return S_OK;
    });
}

HRESULT VxDataObject::setBlobAttribute(BSTR attrName, VARIANT value)
{
    return framed(Member::setBlobAttribute, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "setBlobAttribute", BlobUse::write);
        if (blob.refused != S_OK) return blob.refused;
        const VARIANT* followed = followVariantReferences(&value);
        const VARIANT& contents = followed != nullptr ? *followed : value;

        // Null is VT_NULL, or, outside a write, the attribute's nil text.
        bool isNull = contents.vt == VT_NULL;
        const std::string& nilText = blob.attribute->getNilText();
        NBaSession* core = coreOf(*session_);
        const bool writing = core != nullptr && !core->getDbConnection()->getBlobAttrName().empty();
        if (!isNull && nilText != nilMarker && !writing) {
            std::string text;
            bool converted = false;
            if (VxVariantToDataString(contents, text, domTypeBlob, converted, blob.attribute, true) == 1)
                isNull = !converted && text == nilText;
        }
        if (isNull) {
            setAttributeNullValue(blob.index);
            return S_OK;
        }
        const std::uint32_t length = VxBlobVariantLength(contents);
        const std::uint8_t* data = VxBlobVariantData(contents);
        if (failed(object_->setBlobAttribute(blob.index, data, static_cast<std::int32_t>(length)))) raiseNewest();
        return S_OK;
    });
}

HRESULT VxDataObject::confirmBlobAttribute(BSTR attrName)
{
    return framed(Member::confirmBlobAttribute, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "confirmBlobAttribute", BlobUse::ending);
        if (blob.refused != S_OK) return blob.refused;
        if (failed(object_->confirmBlobAttr(blob.index))) return failWithNewestStatus();
        return S_OK;
    });
}

HRESULT VxDataObject::cancelBlobAttribute(BSTR attrName)
{
    return framed(Member::cancelBlobAttribute, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "cancelBlobAttribute", BlobUse::ending);
        if (blob.refused != S_OK) return blob.refused;
        if (failed(object_->cancelBlobAttr(blob.index))) return failWithNewestStatus();
        return S_OK;
    });
}

HRESULT VxDataObject::getBlobAttributeToFile(BSTR attrName, BSTR fileName)
{
    return framed(Member::getBlobAttributeToFile, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "getBlobAttributeToFile", BlobUse::chunks);
        if (blob.refused != S_OK) return blob.refused;
        const std::string name = utf8FromBstr(fileName);
        BlobOutputFile file(name);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(blob.attribute->getChunkSize()));
        try {
            for (std::int32_t done = 0; done == 0;) {
                std::int32_t length = 0;
                std::int32_t null = 0;
                if (failed(object_->getBlobAttribute(blob.index, buffer.data(), done, length, null))) raiseNewest();
                const int problem = file.write(buffer.data(), static_cast<std::size_t>(length));
                if (problem > 0) raiseSystemError(problem, name);
                if (problem < 0) raiseFileError("BLOB", name);
            }
            file.finish();
        } catch (...) {
            file.abandon();
            buffer = {};
            object_->cancelBlobAttr(blob.index);
            throw;
        }
        return S_OK;
    });
}

HRESULT VxDataObject::setBlobAttributeFromFile(BSTR attrName, BSTR fileName)
{
    return framed(Member::setBlobAttributeFromFile, [&]() -> HRESULT {
        const BlobAttribute blob =
            checkedBlobAttribute(*object_, *descriptor_, attrName, "setBlobAttributeFromFile", BlobUse::chunks);
        if (blob.refused != S_OK) return blob.refused;
        const std::string name = utf8FromBstr(fileName);
        int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) raiseSystemError(errno, name);
        const std::int32_t chunk = blob.attribute->getChunkSize();
        std::vector<std::uint8_t> buffer;
        try {
            buffer.resize(static_cast<std::size_t>(chunk));
            struct stat status {};
            if (::fstat(descriptor, &status) != 0) raiseSystemError(errno, name);
            if (status.st_size >= largestBlobFile) raiseFileError("BLOB input file too large", name);
            const std::int64_t size = status.st_size;
            if (failed(object_->setBlobAttributeSize(blob.index, static_cast<std::int32_t>(size)))) raiseNewest();
            // The bytes are counted: a file that changes while it is read
            // stores nothing.
            std::int64_t total = 0;
            for (;;) {
                const ssize_t n = readSome(descriptor, buffer.data(), buffer.size());
                if (n < 0) raiseSystemError(errno, name);
                if (total + n > size) raiseFileError("BLOB input file changed", name);
                if (n > 0 && failed(object_->setBlobAttribute(blob.index, buffer.data(), static_cast<std::int32_t>(n))))
                    raiseNewest();
                total += n;
                if (n < chunk) break;
            }
            if (total != size) raiseFileError("BLOB input file changed", name);
            closeIgnoringErrors(std::exchange(descriptor, -1), "setBlobAttributeFromFile");
            buffer = {};
        } catch (...) {
            if (descriptor >= 0) closeIgnoringErrors(descriptor, "setBlobAttributeFromFile");
            buffer = {};
            object_->cancelBlobAttr(blob.index);
            throw;
        }
        if (failed(object_->confirmBlobAttr(blob.index))) raiseNewest();
        return S_OK;
    });
}

}  // namespace qyx::server
