ôÿÿÿ
@@
açter