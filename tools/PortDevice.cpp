/*
 * Lets Aravis reach a module's registers through two plain GenTL function pointers. newPortDevice
 * creates an instance of a GObject type derived from ArvDevice and stores the port and both
 * functions in it. When Aravis then reads or writes, it calls the functions that classInit put
 * into the class table. Register access goes through the memory functions, and a result other than
 * GC_ERR_SUCCESS becomes a GError.
 */
#include "tools/PortDevice.h"

#include <string>

namespace {

struct GentlPortDevice {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    ArvDevice parent;
    PORT_HANDLE port;
    InfoTool::GCReadPortFn read;
    InfoTool::GCWritePortFn write;
};

struct GentlPortDeviceClass {
    ArvDeviceClass parent;
};

GType gentlPortDeviceType();

GentlPortDevice* self(ArvDevice* device) {
    return G_TYPE_CHECK_INSTANCE_CAST(device, gentlPortDeviceType(), GentlPortDevice);
}

// Returns FALSE in every case, so that a caller can set the error and end in one expression.
gboolean reportFailure(GC_ERROR result, const char* what, guint64 address, GError** error) {
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s at 0x%llx answered %d", what,
                static_cast<unsigned long long>(address), static_cast<int>(result));
    return FALSE;
}

gboolean readMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    size_t length = size;
    const GC_ERROR result = self(device)->read(self(device)->port, address, buffer, &length);
    return result == GC_ERR_SUCCESS ? TRUE : reportFailure(result, "GCReadPort", address, error);
}

gboolean writeMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    size_t length = size;
    const GC_ERROR result = self(device)->write(self(device)->port, address, buffer, &length);
    return result == GC_ERR_SUCCESS ? TRUE : reportFailure(result, "GCWritePort", address, error);
}

gboolean readRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return readMemory(device, address, sizeof *value, value, error);
}

gboolean writeRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return writeMemory(device, address, sizeof value, &value, error);
}

void classInit(gpointer klass, gpointer) {
    auto* deviceClass = static_cast<ArvDeviceClass*>(klass);
    // Entries not set here keep what GObject copied from the ArvDevice class.
    deviceClass->read_memory = readMemory;
    deviceClass->write_memory = writeMemory;
    deviceClass->read_register = readRegister;
    deviceClass->write_register = writeRegister;
}

GType gentlPortDeviceType() {
    // GObject takes a type name once per process; the static makes the registration run on the
    // first call alone.
    static const GType type = g_type_register_static_simple(
        ARV_TYPE_DEVICE, "VantixGentlPortDevice", sizeof(GentlPortDeviceClass), classInit, sizeof(GentlPortDevice),
        nullptr, GTypeFlags{});
    return type;
}

}  // namespace

namespace InfoTool {

ArvDevice* newPortDevice(PORT_HANDLE port, GCReadPortFn read, GCWritePortFn write) {
    auto* device = static_cast<GentlPortDevice*>(g_object_new(gentlPortDeviceType(), nullptr));
    device->port = port;
    device->read = read;
    device->write = write;
    return &device->parent;
}

}  // namespace InfoTool
