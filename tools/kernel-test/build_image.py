#!/usr/bin/env python3
"""Builds the virtual machine's initramfs: busybox, the wheel drivers' kernel modules with what
they depend on, the device program, and the landed rimtor, rimtor-sim and rimtor-kernel-wheels
with every shared library they link. Packed with busybox cpio (the host may have no cpio)."""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The wheel side (dummy_hcd, the gadget framework, FunctionFS), the host side (usbhid with the
# PID driver, the generic and Logitech HID drivers, evdev) and the results disk (virtio).
MODULES = ["configfs", "dummy_hcd", "libcomposite", "usb_f_fs", "usbhid", "hid_generic", "hid_logitech",
           "evdev", "virtio_pci", "virtio_blk"]
PROGRAMS = ["rimtor", "rimtor-sim", "rimtor-kernel-wheels"]


def module_name(path):
    return os.path.basename(path).split(".ko")[0].replace("-", "_")


def module_closure(kernel_root, kver, wanted):
    """Paths (relative to the modules folder) of `wanted` and everything they need; names that are
    built into the kernel are simply not found."""
    base = os.path.join(kernel_root, "lib", "modules", kver)
    dep_file = os.path.join(base, "modules.dep")
    if not os.path.exists(dep_file):
        subprocess.run(["busybox", "depmod", "-b", kernel_root, kver], check=True)
    deps = {}
    with open(dep_file) as f:
        for line in f:
            mod, _, rest = line.partition(":")
            deps[module_name(mod)] = (mod.strip(), rest.split())
    out, todo = set(), [w.replace("-", "_") for w in wanted]
    builtin = []
    while todo:
        name = todo.pop()
        if name not in deps:
            builtin.append(name)
            continue
        path, needs = deps[name]
        if path in out:
            continue
        out.add(path)
        todo.extend(module_name(n) for n in needs)
    modules_builtin = os.path.join(base, "modules.builtin")
    known_builtin = set()
    if os.path.exists(modules_builtin):
        with open(modules_builtin) as f:
            known_builtin = {module_name(l.strip()) for l in f}
    missing = [n for n in builtin if n not in known_builtin]
    if missing:
        sys.exit("build_image: kernel %s has no module %s" % (kver, ", ".join(missing)))
    return base, sorted(out)


def shared_libraries(program):
    """What the dynamic loader maps for `program`: paths as the program names them."""
    text = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    libs = []
    for line in text.splitlines():
        parts = line.split()
        if "=>" in parts:
            target = parts[parts.index("=>") + 1]
            if target.startswith("/"):
                libs.append(target)
        elif parts and parts[0].startswith("/"):
            libs.append(parts[0])  # the loader itself
    return libs


def copy_into(root, path, dest=None):
    target = os.path.join(root, (dest or path).lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(os.path.realpath(path), target)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--kernel-root", required=True, help="the unpacked kernel image package")
    ap.add_argument("--kver", required=True)
    ap.add_argument("--build", required=True, help="the build folder with rimtor")
    ap.add_argument("--device", required=True, help="the static device program")
    ap.add_argument("--scenarios", required=True, help="personalities to run, in order")
    ap.add_argument("--out", required=True, help="initramfs file to write")
    args = ap.parse_args()

    root = args.out + ".root"
    shutil.rmtree(root, ignore_errors=True)
    for d in ["proc", "sys", "dev", "tmp", "out", "kernel-test", "bin", "sbin", "usr/bin", "usr/sbin"]:
        os.makedirs(os.path.join(root, d), exist_ok=True)

    busybox = shutil.which("busybox")
    copy_into(root, busybox, "/bin/busybox")
    for applet in subprocess.run([busybox, "--list-full"], check=True, capture_output=True,
                                 text=True).stdout.split():
        link = os.path.join(root, applet)
        if not os.path.exists(link):
            os.makedirs(os.path.dirname(link), exist_ok=True)
            os.symlink("/bin/busybox", link)

    base, modules = module_closure(args.kernel_root, args.kver, MODULES)
    for m in modules:
        copy_into(root, os.path.join(base, m), os.path.join("/lib/modules", args.kver, m))
    subprocess.run([busybox, "depmod", "-b", root, args.kver], check=True)

    for p in PROGRAMS:
        path = os.path.join(args.build, p)
        copy_into(root, path, "/kernel-test/" + p)
        for lib in shared_libraries(path):
            copy_into(root, lib)
    copy_into(root, args.device, "/kernel-test/wheel-device")
    copy_into(root, os.path.join(HERE, "vm", "init"), "/init")
    copy_into(root, os.path.join(HERE, "vm", "run-wheel"), "/kernel-test/run-wheel")
    with open(os.path.join(root, "kernel-test", "scenarios"), "w") as f:
        f.write(args.scenarios + "\n")

    files = subprocess.run(["find", "."], cwd=root, check=True, capture_output=True).stdout
    with open(args.out, "wb") as out:
        subprocess.run([busybox, "cpio", "-o", "-H", "newc"], cwd=root, input=files, stdout=out,
                       stderr=subprocess.DEVNULL, check=True)
    shutil.rmtree(root)
    print("build_image: %s (%d modules, %.0f MB)" % (args.out, len(modules), os.path.getsize(args.out) / 1e6))


if __name__ == "__main__":
    main()
