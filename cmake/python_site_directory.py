"""Prints the site directory, relative to the prefix, where the python3 that runs this script
finds the packages installed under PREFIX: python_site_directory.py PREFIX

Debian's python3 reads /usr/lib/python3/dist-packages for its packages (the scheme deb_system)
and /usr/local/lib/python3.X/dist-packages for local installs (posix_local); other prefixes (a
user's ~/.local among them) and other systems take the plain scheme, PREFIX/lib/python3.X/
site-packages.
"""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == "/usr" and "deb_system" in schemes:
    site = sysconfig.get_path("platlib", "deb_system", vars={"base": "/usr", "platbase": "/usr"})
elif prefix == "/usr/local" and "posix_local" in schemes:
    site = sysconfig.get_path("platlib", "posix_local", vars={"base": "/usr", "platbase": "/usr"})
else:
    site = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
print(os.path.relpath(site, prefix))
