"""Las etapas de bench/correr, un módulo cada una: datos, servidores, medida, pares e informe."""
