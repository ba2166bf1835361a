// A USB force-feedback wheel made in userspace: a gadget through configfs and FunctionFS (behind
// dummy_hcd, the host side sees a real USB device and its real drivers bind). It serves the
// descriptors of one personality, answers the host's control requests, and appends every report
// the host sends to a record, one line each, stamped with CLOCK_MONOTONIC:
//   <ns> out <hex>          a report on the interrupt OUT endpoint
//   <ns> set <type> <hex>   SET_REPORT (type 2 output, 3 feature)
//   <ns> get <type> <hex>   GET_REPORT and the answer given
//   <ns> event <name>       bind, enable, disable, ..., and "mark" on SIGUSR1 (a test's moment)
// Usage: wheel-device pid|g29 RECORD   (stops on SIGTERM or SIGINT, unplugging the wheel first)
#include "personality.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define GADGET "/sys/kernel/config/usb_gadget/rimtor-"
#define FFS_MOUNT "/dev/ffs-"

static const struct personality* g_wheel;
static int g_record = -1;
static volatile sig_atomic_t g_stop, g_mark;
static char g_gadget[128];

static void die(const char* what) {
    fprintf(stderr, "wheel-device: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// One write per line (O_APPEND): lines of the two threads never mix.
static void record(const char* kind, int type, const uint8_t* data, size_t len) {
    char line[512];
    int n = snprintf(line, sizeof(line), "%lld %s", (long long)now_ns(), kind);
    if (type > 0) n += snprintf(line + n, sizeof(line) - n, " %d", type);
    if (data) {
        line[n++] = ' ';
        for (size_t i = 0; i < len && n < (int)sizeof(line) - 4; ++i) n += sprintf(line + n, "%02x", data[i]);
    }
    line[n++] = '\n';
    if (write(g_record, line, n) != n) die("record");
}

static void write_file(const char* dir, const char* name, const char* fmt, ...) {
    char path[256], text[128];
    snprintf(path, sizeof(path), "%s/%s", dir, name);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    int fd = open(path, O_WRONLY);
    if (fd < 0 || write(fd, text, strlen(text)) < 0) die(path);
    close(fd);
}

static void make_dir(const char* fmt, const char* a) {
    char path[256];
    snprintf(path, sizeof(path), fmt, a);
    if (mkdir(path, 0755) < 0 && errno != EEXIST) die(path);
}

// The gadget with one configuration holding the FunctionFS function, mounted for ep0.
static void create_gadget(void) {
    snprintf(g_gadget, sizeof(g_gadget), GADGET "%s", g_wheel->name);
    make_dir("%s", g_gadget);
    write_file(g_gadget, "idVendor", "0x%04x", g_wheel->vendor);
    write_file(g_gadget, "idProduct", "0x%04x", g_wheel->product);
    write_file(g_gadget, "bcdDevice", "0x%04x", g_wheel->bcd_device);
    write_file(g_gadget, "bcdUSB", "0x0200");
    make_dir("%s/strings/0x409", g_gadget);
    char dir[256];
    snprintf(dir, sizeof(dir), "%s/strings/0x409", g_gadget);
    write_file(dir, "manufacturer", "Rimtor");
    write_file(dir, "product", "%s", g_wheel->product_name);
    write_file(dir, "serialnumber", "RIMTOR-%s-1", g_wheel->name);
    make_dir("%s/configs/c.1", g_gadget);
    snprintf(dir, sizeof(dir), "%s/configs/c.1", g_gadget);
    write_file(dir, "MaxPower", "100");
    // FunctionFS instance names are machine-wide: one per personality.
    char target[256], link[256];
    snprintf(target, sizeof(target), "%s/functions/ffs.%s", g_gadget, g_wheel->name);
    make_dir("%s", target);
    snprintf(link, sizeof(link), "%s/configs/c.1/ffs.%s", g_gadget, g_wheel->name);
    if (symlink(target, link) < 0 && errno != EEXIST) die(link);
    make_dir(FFS_MOUNT "%s", g_wheel->name);
    char mnt[64];
    snprintf(mnt, sizeof(mnt), FFS_MOUNT "%s", g_wheel->name);
    if (mount(g_wheel->name, mnt, "functionfs", 0, NULL) < 0 && errno != EBUSY) die("mount functionfs");
}

// The first (only) UDC of the machine: dummy_udc.0.
static void bind_udc(int on) {
    char name[256] = "";
    if (on) {
        DIR* d = opendir("/sys/class/udc");
        if (!d) die("/sys/class/udc");
        for (struct dirent* e; (e = readdir(d)) != NULL;) {
            if (e->d_name[0] != '.') snprintf(name, sizeof(name), "%s", e->d_name);
        }
        closedir(d);
        if (!name[0]) die("no UDC");
    }
    write_file(g_gadget, "UDC", "%s\n", name);
}

struct __attribute__((packed)) hid_class_descriptor {
    uint8_t bLength, bDescriptorType;
    uint16_t bcdHID;
    uint8_t bCountryCode, bNumDescriptors, bReportType;
    uint16_t wReportLength;
};

struct __attribute__((packed)) speed_descriptors {
    struct usb_interface_descriptor intf;
    struct hid_class_descriptor hid;
    struct usb_endpoint_descriptor_no_audio in, out;
};

static struct speed_descriptors speed(uint8_t interval) {
    struct speed_descriptors d = {
        .intf = {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 2, USB_CLASS_HID, 0, 0, 1},
        .hid = {sizeof(struct hid_class_descriptor), 0x21, 0x0111, 0, 1, 0x22,
                (uint16_t)g_wheel->report_descriptor_size},
        .in = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 0x81, USB_ENDPOINT_XFER_INT, 64, interval},
        .out = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 0x02, USB_ENDPOINT_XFER_INT, 64, interval},
    };
    return d;
}

static int open_ep0(void) {
    char path[64];
    snprintf(path, sizeof(path), FFS_MOUNT "%s/ep0", g_wheel->name);
    int ep0 = open(path, O_RDWR);
    if (ep0 < 0) die(path);
    // 1 ms polling at full speed (interval 1) and at high speed (2^(4-1) microframes).
    struct __attribute__((packed)) {
        struct usb_functionfs_descs_head_v2 head;
        uint32_t fs_count, hs_count;
        struct speed_descriptors fs, hs;
    } descs = {
        .head = {FUNCTIONFS_DESCRIPTORS_MAGIC_V2, sizeof(descs), FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC},
        .fs_count = 4,
        .hs_count = 4,
        .fs = speed(1),
        .hs = speed(4),
    };
    if (write(ep0, &descs, sizeof(descs)) < 0) die("descriptors");
    static const char kInterface[] = "Force feedback";
    struct __attribute__((packed)) {
        struct usb_functionfs_strings_head head;
        uint16_t lang;
        char text[sizeof(kInterface)];
    } strings = {{FUNCTIONFS_STRINGS_MAGIC, sizeof(strings), 1, 1}, 0x0409, {0}};
    memcpy(strings.text, kInterface, sizeof(kInterface));
    if (write(ep0, &strings, sizeof(strings)) < 0) die("strings");
    return ep0;
}

static void* out_endpoint(void* arg) {
    (void)arg;
    char path[64];
    snprintf(path, sizeof(path), FFS_MOUNT "%s/ep2", g_wheel->name);
    int fd = open(path, O_RDWR);
    if (fd < 0) die(path);
    uint8_t buf[64];
    while (!g_stop) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0) {
            usleep(1000);  // not enabled yet, or unplugging
            continue;
        }
        record("out", 0, buf, (size_t)n);
        if (g_wheel->on_report) g_wheel->on_report(kReportOutput, buf, (size_t)n);
    }
    return NULL;
}

static void stall(int ep0, const struct usb_ctrlrequest* r) {
    if (r->bRequestType & USB_DIR_IN) {
        if (read(ep0, NULL, 0) < 0) { /* a stall is reported as an error */
        }
    } else if (write(ep0, NULL, 0) < 0) {
    }
}

static void setup(int ep0, const struct usb_ctrlrequest* r) {
    const int value = r->wValue, length = r->wLength;
    uint8_t buf[256];
    if (r->bRequestType == (USB_DIR_IN | USB_RECIP_INTERFACE) && r->bRequest == USB_REQ_GET_DESCRIPTOR) {
        if ((value >> 8) == 0x22) {
            int n = (int)g_wheel->report_descriptor_size < length ? (int)g_wheel->report_descriptor_size : length;
            if (write(ep0, g_wheel->report_descriptor, n) < 0) die("report descriptor");
            return;
        }
    } else if (r->bRequestType == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE)) {
        if (r->bRequest == 0x0A || r->bRequest == 0x0B) {  // SET_IDLE, SET_PROTOCOL
            if (read(ep0, NULL, 0) < 0) die("ack");
            return;
        }
        if (r->bRequest == 0x09 && length <= (int)sizeof(buf)) {  // SET_REPORT
            ssize_t n = read(ep0, buf, length);
            if (n < 0) die("SET_REPORT data");
            record("set", value >> 8, buf, (size_t)n);
            if (g_wheel->on_report) g_wheel->on_report(value >> 8, buf, (size_t)n);
            return;
        }
    } else if (r->bRequestType == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && r->bRequest == 0x01) {
        int n = g_wheel->get_report(value >> 8, value & 0xFF, buf, sizeof(buf));  // GET_REPORT
        if (n >= 0) {
            if (n > length) n = length;
            if (write(ep0, buf, n) < 0) die("GET_REPORT answer");
            record("get", value >> 8, buf, (size_t)n);
            return;
        }
    }
    char what[80];
    snprintf(what, sizeof(what), "stall-%02x-%02x-%04x", r->bRequestType, r->bRequest, value);
    record(what, 0, NULL, 0);
    stall(ep0, r);
}

static void on_signal(int sig) {
    if (sig == SIGUSR1) {
        g_mark = 1;
    } else {
        g_stop = 1;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: wheel-device pid|g29 RECORD\n");
        return 2;
    }
    g_wheel = strcmp(argv[1], "pid") == 0 ? &pid_wheel : strcmp(argv[1], "g29") == 0 ? &g29_wheel : NULL;
    if (!g_wheel) {
        fprintf(stderr, "wheel-device: unknown personality %s\n", argv[1]);
        return 2;
    }
    g_record = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (g_record < 0) die(argv[2]);

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_signal;  // no SA_RESTART: the blocking ep0 read returns
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGUSR1, &sa, NULL);

    // A wheel's firmware never waits for the host's CPU: above every program of the machine
    // (Rimtor's force loop included), the record shows the driver's timing rather than ours.
    struct sched_param rt = {.sched_priority = sched_get_priority_max(SCHED_FIFO)};
    if (sched_setscheduler(0, SCHED_FIFO, &rt) < 0)
        fprintf(stderr, "wheel-device: no real-time priority: %s\n", strerror(errno));

    create_gadget();
    int ep0 = open_ep0();
    // Signals go to the ep0 thread only, whose read they interrupt.
    sigset_t signals, old;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, &old);
    pthread_t out;
    pthread_create(&out, NULL, out_endpoint, NULL);
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    bind_udc(1);
    record("event plugged", 0, NULL, 0);

    static const char* const kEvents[] = {"bind", "unbind", "enable", "disable", "setup", "suspend", "resume"};
    while (!g_stop) {
        if (g_mark) {
            g_mark = 0;
            record("event mark", 0, NULL, 0);
        }
        struct usb_functionfs_event ev[4];
        ssize_t n = read(ep0, ev, sizeof(ev));
        if (n < 0) {
            if (errno == EINTR) continue;
            die("ep0");
        }
        for (size_t i = 0; i < (size_t)n / sizeof(ev[0]); ++i) {
            if (ev[i].type == FUNCTIONFS_SETUP) {
                setup(ep0, &ev[i].u.setup);
            } else {
                char what[32];
                snprintf(what, sizeof(what), "event %s", ev[i].type < 7 ? kEvents[ev[i].type] : "other");
                record(what, 0, NULL, 0);
            }
        }
    }
    bind_udc(0);
    record("event unplugged", 0, NULL, 0);
    return 0;
}
