"""Piezas de formato del informe markdown: tablas, segundos y el veredicto de un objetivo."""


def fmt_s(x):
    return f"{x:.3f}"


def tabla(cabecera, filas):
    lineas = ["| " + " | ".join(cabecera) + " |", "|" + "|".join("---" for _ in cabecera) + "|"]
    lineas += ["| " + " | ".join(str(c) for c in fila) + " |" for fila in filas]
    return "\n".join(lineas)


def cumple(ok):
    return "**met**" if ok else "**NOT met**"
