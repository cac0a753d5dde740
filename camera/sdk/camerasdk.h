/*
 * Declares the constants, records and calls through which the library drives a camera. The usual
 * path is to initialise the SDK, take a camera from the list, register handlers, open a session,
 * then send commands and read or write properties. A shot comes back as a directory item that is
 * downloaded into a file stream; a live-view frame goes into a memory stream through an image
 * object. Notifications reach the registered handlers, and sessions, references and the SDK itself
 * are given up in the reverse order.
 */
#pragma once

// The camera SDK as the camera library calls it: plain C-style calls that return a 32-bit
// code (0 = success), opaque reference-counted objects and event handlers. On Linux the
// only implementation is the simulated camera in simcamera.cpp; simcamera.h adds the
// controls that tests and demo booths use to drive it.

#include <cstdint>

using EdsError = uint32_t;
using EdsUInt32 = uint32_t;
using EdsInt32 = int32_t;
using EdsUInt64 = uint64_t;
using EdsInt64 = int64_t;
using EdsBool = int32_t;
using EdsPropertyID = uint32_t;
using EdsPropertyEvent = uint32_t;
using EdsObjectEvent = uint32_t;
using EdsStateEvent = uint32_t;
using EdsCameraCommand = uint32_t;
using EdsCameraStatusCommand = uint32_t;

// Never defined here, so callers can only pass pointers around. All reference aliases below are
// this one pointer type, so the compiler does not notice a stream passed where a camera is
// expected.
struct __EdsObject;
using EdsBaseRef = __EdsObject *;
using EdsCameraListRef = EdsBaseRef;
using EdsCameraRef = EdsBaseRef;
using EdsStreamRef = EdsBaseRef;
using EdsEvfImageRef = EdsBaseRef;
using EdsDirectoryItemRef = EdsBaseRef;

// Result codes.
constexpr EdsError EDS_ERR_OK = 0x00000000;
// Codes added here also need an entry in the table of cameralog.cpp, or they are logged as
// "Unknown error".
constexpr EdsError EDS_ERR_UNIMPLEMENTED = 0x00000001;
constexpr EdsError EDS_ERR_INTERNAL_ERROR = 0x00000002;
constexpr EdsError EDS_ERR_MEM_ALLOC_FAILED = 0x00000003;
constexpr EdsError EDS_ERR_OPERATION_CANCELLED = 0x00000005;
constexpr EdsError EDS_ERR_NOT_SUPPORTED = 0x00000007;
constexpr EdsError EDS_ERR_FILE_IO_ERROR = 0x00000020;
constexpr EdsError EDS_ERR_FILE_OPEN_ERROR = 0x00000023;
constexpr EdsError EDS_ERR_FILE_WRITE_ERROR = 0x00000028;
constexpr EdsError EDS_ERR_PROPERTIES_UNAVAILABLE = 0x00000050;
constexpr EdsError EDS_ERR_PROPERTIES_MISMATCH = 0x00000051;
constexpr EdsError EDS_ERR_INVALID_PARAMETER = 0x00000060;
constexpr EdsError EDS_ERR_INVALID_HANDLE = 0x00000061;
constexpr EdsError EDS_ERR_INVALID_POINTER = 0x00000062;
constexpr EdsError EDS_ERR_INVALID_INDEX = 0x00000063;
constexpr EdsError EDS_ERR_DEVICE_NOT_FOUND = 0x00000080;
// Usually a passing state: the same call can succeed a little later, which makes it worth a retry.
constexpr EdsError EDS_ERR_DEVICE_BUSY = 0x00000081;
constexpr EdsError EDS_ERR_DEVICE_INVALID_PARAMETER = 0x00000086;
constexpr EdsError EDS_ERR_COMM_PORT_IS_IN_USE = 0x000000C0;
constexpr EdsError EDS_ERR_COMM_DISCONNECTED = 0x000000C1;
// This and the next code have the values PTP gives to its "session not open" and "session already
// open" responses.
constexpr EdsError EDS_ERR_SESSION_NOT_OPEN = 0x00002003;
constexpr EdsError EDS_ERR_SESSION_ALREADY_OPEN = 0x0000201E;
// The shot was not taken because focusing failed; the NonAF shutter press below avoids focusing
// altogether.
constexpr EdsError EDS_ERR_TAKE_PICTURE_AF_NG = 0x00008D01;
// During live view this commonly means that no frame is available yet, so the caller polls again.
constexpr EdsError EDS_ERR_OBJECT_NOTREADY = 0x0000A102;

// Property ids.
constexpr EdsPropertyID kEdsPropID_ProductName = 0x002;
constexpr EdsPropertyID kEdsPropID_BatteryLevel = 0x008;
constexpr EdsPropertyID kEdsPropID_SaveTo = 0x00B;
constexpr EdsPropertyID kEdsPropID_BodyIDEx = 0x015;
constexpr EdsPropertyID kEdsPropID_ImageQuality = 0x100;
constexpr EdsPropertyID kEdsPropID_WhiteBalance = 0x106;
constexpr EdsPropertyID kEdsPropID_ColorTemperature = 0x107;
// A pair of signed numbers rather than one 32-bit value, which is why it needs setRaw and getRaw
// instead of getUInt32.
constexpr EdsPropertyID kEdsPropID_WhiteBalanceShift = 0x108;
constexpr EdsPropertyID kEdsPropID_PictureStyle = 0x114;
constexpr EdsPropertyID kEdsPropID_AEMode = 0x400;
constexpr EdsPropertyID kEdsPropID_DriveMode = 0x401;
constexpr EdsPropertyID kEdsPropID_ISOSpeed = 0x402;
constexpr EdsPropertyID kEdsPropID_MeteringMode = 0x403;
constexpr EdsPropertyID kEdsPropID_Av = 0x405;
constexpr EdsPropertyID kEdsPropID_Tv = 0x406;
constexpr EdsPropertyID kEdsPropID_ExposureCompensation = 0x407;
constexpr EdsPropertyID kEdsPropID_AvailableShots = 0x40A;
constexpr EdsPropertyID kEdsPropID_AEModeSelect = 0x436;
constexpr EdsPropertyID kEdsPropID_Evf_OutputDevice = 0x500;
constexpr EdsPropertyID kEdsPropID_Evf_Mode = 0x501;
constexpr EdsPropertyID kEdsPropID_Evf_Zoom = 0x507;
constexpr EdsPropertyID kEdsPropID_Evf_Histogram = 0x50A;
constexpr EdsPropertyID kEdsPropID_Evf_ImagePosition = 0x50B;
constexpr EdsPropertyID kEdsPropID_Evf_AFMode = 0x50E;
constexpr EdsPropertyID kEdsPropID_Evf_CoordinateSystem = 0x540;
constexpr EdsPropertyID kEdsPropID_Evf_ZoomRect = 0x541;

// Save targets combine as bits: Camera 1 | Host 2 = Both 3.
constexpr EdsUInt32 kEdsSaveTo_Camera = 1;
constexpr EdsUInt32 kEdsSaveTo_Host = 2;
constexpr EdsUInt32 kEdsSaveTo_Both = 3;
// Also bits: 1 | 2 = 3 shows live view on the camera's screen and on the host together, so one can
// be switched without clearing the other.
constexpr EdsUInt32 kEdsEvfOutputDevice_TFT = 1;
constexpr EdsUInt32 kEdsEvfOutputDevice_PC = 2;

// Events.
constexpr EdsObjectEvent kEdsObjectEvent_All = 0x200;
constexpr EdsObjectEvent kEdsObjectEvent_DirItemCreated = 0x204;
// The camera holds the file for the host, which must either download it or cancel the transfer.
constexpr EdsObjectEvent kEdsObjectEvent_DirItemRequestTransfer = 0x208;
constexpr EdsPropertyEvent kEdsPropertyEvent_All = 0x100;
constexpr EdsPropertyEvent kEdsPropertyEvent_PropertyChanged = 0x101;
constexpr EdsPropertyEvent kEdsPropertyEvent_PropertyDescChanged = 0x102;
constexpr EdsStateEvent kEdsStateEvent_All = 0x300;
constexpr EdsStateEvent kEdsStateEvent_Shutdown = 0x301;
// A warning ahead of the automatic power-off; ExtendShutDownTimer is the command that postpones
// it.
constexpr EdsStateEvent kEdsStateEvent_WillSoonShutDown = 0x303;
constexpr EdsStateEvent kEdsStateEvent_CaptureError = 0x305;

// Camera commands and their parameters.
constexpr EdsCameraCommand kEdsCameraCommand_ExtendShutDownTimer = 0x001;
// Opens the shutter until BulbEnd is sent, so every path after a successful start must send the
// end command.
constexpr EdsCameraCommand kEdsCameraCommand_BulbStart = 0x002;
constexpr EdsCameraCommand kEdsCameraCommand_BulbEnd = 0x003;
constexpr EdsCameraCommand kEdsCameraCommand_PressShutterButton = 0x004;
constexpr EdsCameraCommand kEdsCameraCommand_DoEvfAf = 0x102;
constexpr EdsCameraCommand kEdsCameraCommand_DriveLensEvf = 0x103;
// Releases the button. A press stays in effect until this is sent, also when the press itself
// reported a focus failure.
constexpr EdsUInt32 kEdsCameraCommand_ShutterButton_OFF = 0x00000;
constexpr EdsUInt32 kEdsCameraCommand_ShutterButton_Completely = 0x00003;
// The complete press 0x3 with the flag 0x10000 added, which skips autofocus.
constexpr EdsUInt32 kEdsCameraCommand_ShutterButton_Completely_NonAF = 0x10003;
constexpr EdsUInt32 kEdsEvfAf_ON = 1;
constexpr EdsUInt32 kEdsEvfAf_OFF = 0;
constexpr EdsUInt32 kEdsEvfDriveLens_Near2 = 0x00000002;
// The same step size as Near2, with bit 0x8000 reversing the direction: 0x8000 | 0x2 = 0x8002.
constexpr EdsUInt32 kEdsEvfDriveLens_Far2 = 0x00008002;
// 0 locks and 1 unlocks, so a boolean "locked" cannot be passed straight through.
constexpr EdsCameraStatusCommand kEdsCameraStatusCommand_UILock = 0;
constexpr EdsCameraStatusCommand kEdsCameraStatusCommand_UIUnLock = 1;

// Streams.
constexpr EdsUInt32 kEdsFileCreateDisposition_CreateAlways = 1;
constexpr EdsUInt32 kEdsAccess_ReadWrite = 2;
constexpr EdsUInt32 kEdsSeek_Begin = 1;
constexpr EdsUInt32 kEdsProgressOption_Periodically = 2;

// Length of the array in EdsPropertyDesc, and the limit getDescriptor clamps the reported count
// to.
constexpr int kEdsMaxPropertyValues = 128;

// The SDK fills this and the following records by memory layout, so the order, types and array
// sizes of their fields must not change.
struct EdsDeviceInfo
{
    char szPortName[256];
    char szDeviceDescription[256];
    EdsUInt32 deviceSubType;
    EdsUInt32 reserved;
};

// Tells the camera how much room the host has: free clusters times bytes per sector. The product
// may exceed 32 bits although each factor fits, so compute it in 64 bits.
struct EdsCapacity
{
    EdsInt32 numberOfFreeClusters;
    EdsInt32 bytesPerSector;
    EdsBool reset;
};

struct EdsPropertyDesc
{
    EdsInt32 form;
    EdsInt32 access;
    // Number of leading entries of propDesc that are valid. It comes from the camera, so check it
    // against the array's length before using it as a bound.
    EdsInt32 numElements;
    EdsInt32 propDesc[kEdsMaxPropertyValues];
};

struct EdsDirectoryItemInfo
{
    // In bytes; this is the size to hand to EdsDownload for the whole file.
    EdsUInt64 size;
    EdsBool isFolder;
    char szFileName[256];
};

using EdsCameraAddedHandler = EdsError (*)(void *context);
using EdsObjectEventHandler = EdsError (*)(EdsObjectEvent event, EdsBaseRef ref, void *context);
using EdsPropertyEventHandler = EdsError (*)(EdsPropertyEvent event, EdsPropertyID id,
                                             EdsUInt32 param, void *context);
using EdsStateEventHandler = EdsError (*)(EdsStateEvent event, EdsUInt32 data, void *context);
using EdsProgressCallback = EdsError (*)(EdsUInt32 percent, void *context, EdsBool *cancel);

// Must succeed before the other SDK calls are used; EdsTerminateSDK ends that period, so
// references are to be released before it.
EdsError EdsInitializeSDK();
EdsError EdsTerminateSDK();

// Every reference handed out by a call below holds one count; EdsRelease drops it and returns
// the count left (0xFFFFFFFF for an invalid reference).
EdsUInt32 EdsRetain(EdsBaseRef ref);
EdsUInt32 EdsRelease(EdsBaseRef ref);

EdsError EdsGetCameraList(EdsCameraListRef *list);
EdsError EdsGetChildCount(EdsBaseRef ref, EdsUInt32 *count);
// Indexes run from 0 to the count from EdsGetChildCount minus 1. The child has a count of its own,
// so it stays valid after the list is released and needs its own EdsRelease.
EdsError EdsGetChildAtIndex(EdsBaseRef ref, EdsInt32 index, EdsBaseRef *child);
EdsError EdsGetDeviceInfo(EdsCameraRef camera, EdsDeviceInfo *info);

// The context pointer is passed back to the handler as it is, so the object behind it must outlive
// the registration. The same goes for the handlers below.
EdsError EdsSetCameraAddedHandler(EdsCameraAddedHandler handler, void *context);
EdsError EdsSetObjectEventHandler(EdsCameraRef camera, EdsObjectEvent event,
                                  EdsObjectEventHandler handler, void *context);
EdsError EdsSetPropertyEventHandler(EdsCameraRef camera, EdsPropertyEvent event,
                                    EdsPropertyEventHandler handler, void *context);
EdsError EdsSetCameraStateEventHandler(EdsCameraRef camera, EdsStateEvent event,
                                       EdsStateEventHandler handler, void *context);

// Delivers the notifications waiting for the calling thread (the message pump's stand-in).
EdsError EdsGetEvent();

EdsError EdsOpenSession(EdsCameraRef camera);
EdsError EdsCloseSession(EdsCameraRef camera);
// The meaning of param depends on the command: a shutter button state for PressShutterButton, a
// direction and step for DriveLensEvf.
EdsError EdsSendCommand(EdsCameraRef camera, EdsCameraCommand command, EdsInt32 param);
EdsError EdsSendStatusCommand(EdsCameraRef camera, EdsCameraStatusCommand command, EdsInt32 param);
// With the host as save target, the camera needs this figure before shooting, or it may refuse for
// lack of space.
EdsError EdsSetCapacity(EdsCameraRef camera, EdsCapacity capacity);

// Takes any reference because live-view details such as the histogram or zoom rectangle are read
// from the image object, not from the camera. size is the room at data in bytes: getUInt32 passes
// 4, getString 256.
EdsError EdsGetPropertyData(EdsBaseRef ref, EdsPropertyID id, EdsInt32 param, EdsUInt32 size,
                            void *data);
EdsError EdsSetPropertyData(EdsBaseRef ref, EdsPropertyID id, EdsInt32 param, EdsUInt32 size,
                            const void *data);
EdsError EdsGetPropertyDesc(EdsBaseRef ref, EdsPropertyID id, EdsPropertyDesc *desc);

EdsError EdsGetDirectoryItemInfo(EdsDirectoryItemRef item, EdsDirectoryItemInfo *info);
EdsError EdsCreateFileStream(const char *path, EdsUInt32 disposition, EdsUInt32 access,
                             EdsStreamRef *stream);
EdsError EdsSetProgressCallback(EdsBaseRef ref, EdsProgressCallback callback, EdsUInt32 option,
                                void *context);
// Only transfers the bytes. Follow it with EdsDownloadComplete on success or EdsDownloadCancel
// when giving up, so that the camera can let go of the item.
EdsError EdsDownload(EdsDirectoryItemRef item, EdsUInt64 size, EdsStreamRef stream);
EdsError EdsDownloadComplete(EdsDirectoryItemRef item);
EdsError EdsDownloadCancel(EdsDirectoryItemRef item);

EdsError EdsCreateMemoryStream(EdsUInt64 size, EdsStreamRef *stream);
// Ties the image to the stream: each EdsDownloadEvfImage puts its frame data there, so the stream
// must live as long as the image is used.
EdsError EdsCreateEvfImageRef(EdsStreamRef stream, EdsEvfImageRef *image);
EdsError EdsDownloadEvfImage(EdsCameraRef camera, EdsEvfImageRef image);
EdsError EdsSeek(EdsStreamRef stream, EdsInt64 offset, EdsUInt32 origin);
// The memory belongs to the stream and is gone once the stream is released; copy the data out if
// it has to last longer. EdsGetLength tells how many bytes there are.
EdsError EdsGetPointer(EdsStreamRef stream, void **pointer);
EdsError EdsGetPosition(EdsStreamRef stream, EdsUInt64 *position);
EdsError EdsGetLength(EdsStreamRef stream, EdsUInt64 *length);
