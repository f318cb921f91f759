// The GenTL command and value codes of the port, URL, event, buffer and
// buffer-part queries that both producers answer beyond what the library
// itself asks. Kept in a namespace of their own so that they never clash with
// the declarations the library's binding uses.
#pragma once

#include <cstdint>

namespace ProducerCommon {

// URL_INFO_CMD (GCGetPortURLInfo)
inline constexpr int32_t UrlInfoUrl = 0;
inline constexpr int32_t UrlInfoSchemaVersionMajor = 1;
// The schema version has no subminor command in this list, so urlInfo never returns
// schemaVersion[2], although it is parsed.
inline constexpr int32_t UrlInfoSchemaVersionMinor = 2;
inline constexpr int32_t UrlInfoFileVersionMajor = 3;
inline constexpr int32_t UrlInfoFileVersionMinor = 4;
inline constexpr int32_t UrlInfoFileVersionSubminor = 5;
inline constexpr int32_t UrlInfoFileSha1Hash = 6;
// urlInfo answers the address and the size only for a local URL and fails with
// GC_ERR_NOT_AVAILABLE for another scheme.
inline constexpr int32_t UrlInfoFileRegisterAddress = 7;
inline constexpr int32_t UrlInfoFileSize = 8;
inline constexpr int32_t UrlInfoScheme = 9;
inline constexpr int32_t UrlInfoFileName = 10;
// URL_SCHEME_ID
inline constexpr int32_t UrlSchemeLocal = 0;
// describeUrl returns nullopt for http and file URLs, so it never sets these two schemes.
inline constexpr int32_t UrlSchemeHttp = 1;
inline constexpr int32_t UrlSchemeFile = 2;

// PORT_INFO_CMD (GCGetPortInfo)
inline constexpr int32_t PortInfoId = 0;
// portInfo has a case for each code from 0 to 12. A code added here without a case there is
// answered as not implemented.
inline constexpr int32_t PortInfoVendor = 1;
inline constexpr int32_t PortInfoModel = 2;
inline constexpr int32_t PortInfoTlType = 3;
inline constexpr int32_t PortInfoModule = 4;
inline constexpr int32_t PortInfoLittleEndian = 5;
inline constexpr int32_t PortInfoBigEndian = 6;
inline constexpr int32_t PortInfoAccessRead = 7;
inline constexpr int32_t PortInfoAccessWrite = 8;
inline constexpr int32_t PortInfoAccessNotAvailable = 9;
inline constexpr int32_t PortInfoAccessNotImplemented = 10;
inline constexpr int32_t PortInfoVersion = 11;
inline constexpr int32_t PortInfoPortName = 12;

// BUFFER_INFO_CMD beyond those the library reads
inline constexpr int32_t BufferInfoXOffset = 12;
inline constexpr int32_t BufferInfoYOffset = 13;
inline constexpr int32_t BufferInfoXPadding = 14;
inline constexpr int32_t BufferInfoYPadding = 15;
// The numbers skip 16 here and 20 below. They are set by GenTL and must not be closed up into an
// unbroken run.
inline constexpr int32_t BufferInfoImagePresent = 17;
inline constexpr int32_t BufferInfoImageOffset = 18;
inline constexpr int32_t BufferInfoPayloadType = 19;
inline constexpr int32_t BufferInfoPixelFormatNamespace = 21;
inline constexpr int32_t BufferInfoDeliveredImageHeight = 22;
inline constexpr int32_t BufferInfoDeliveredChunkPayloadSize = 23;
inline constexpr int32_t BufferInfoChunkLayoutId = 24;
inline constexpr int32_t BufferInfoFileName = 25;
inline constexpr int32_t BufferInfoPixelEndianness = 26;
inline constexpr int32_t BufferInfoDataSize = 27;
inline constexpr int32_t BufferInfoTimestampNs = 28;
inline constexpr int32_t BufferInfoDataLargerThanBuffer = 29;
inline constexpr int32_t BufferInfoContainsChunkData = 30;
// PAYLOADTYPE_INFO_ID, PIXELFORMAT_NAMESPACE_ID, PIXELENDIANNESS_ID
inline constexpr size_t PayloadTypeImage = 1;
// The three values differ in C++ type: size_t for the payload type, uint64_t for the namespace,
// int32_t for the endianness. These match the data types GenTL gives the answers, so a change of
// type would change the width of what a consumer reads.
inline constexpr uint64_t PixelFormatNamespacePfnc32 = 4;
inline constexpr int32_t PixelEndiannessLittle = 1;

// BUFFER_PART_INFO_CMD (DSGetBufferPartInfo)
inline constexpr int32_t PartInfoBase = 0;
// Part codes are numbered apart from buffer codes: the X offset is 7 here but 12 in the buffer
// list. Both lists are plain int32_t, so the compiler accepts a code from the wrong one.
inline constexpr int32_t PartInfoDataSize = 1;
inline constexpr int32_t PartInfoDataType = 2;
inline constexpr int32_t PartInfoDataFormat = 3;
inline constexpr int32_t PartInfoDataFormatNamespace = 4;
inline constexpr int32_t PartInfoWidth = 5;
inline constexpr int32_t PartInfoHeight = 6;
inline constexpr int32_t PartInfoXOffset = 7;
inline constexpr int32_t PartInfoYOffset = 8;
inline constexpr int32_t PartInfoXPadding = 9;
inline constexpr int32_t PartInfoSourceId = 10;
inline constexpr int32_t PartInfoDeliveredImageHeight = 11;
// PARTDATATYPE_ID
inline constexpr size_t PartDataType2dImage = 1;

// EVENT_INFO_CMD (EventGetInfo)
inline constexpr int32_t EventInfoEventType = 0;
// These codes belong to EventGetInfo. The list below starts at 0 again for EventGetDataInfo, so 1
// means the queue length here and the event's value there.
inline constexpr int32_t EventInfoNumInQueue = 1;
inline constexpr int32_t EventInfoNumFired = 2;
inline constexpr int32_t EventInfoSizeMax = 3;
inline constexpr int32_t EventInfoDataSizeMax = 4;

// EVENT_DATA_INFO_CMD (EventGetDataInfo)
inline constexpr int32_t EventDataId = 0;
inline constexpr int32_t EventDataValue = 1;

}  // namespace ProducerCommon
