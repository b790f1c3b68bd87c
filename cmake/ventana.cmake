# La ventana del lanzador (GTK 3 + WebKitGTK). Se completa con el shell de escritorio.
