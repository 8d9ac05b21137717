# Installed files and packages.
