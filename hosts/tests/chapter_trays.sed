# The chapter roads' copy of the test data file that offers the features the model lacks: its chapter tray
# becomes a choice of this model's trays (two rolls and the manual feed), so that the chapter dialog, which
# is offered only with a tray to choose, opens. The test data file itself stays as the driver API's tests
# rely on it.
/^\*OpenUI \*QDV_IDC_D1044_2771: Numeric$/,/^\*CloseUI$/c\
*OpenUI *QDV_IDC_D1044_2771: PickOne\
*DefaultQDV_IDC_D1044_2771: IDS_SOURCE_ROLL1\
*QDV_IDC_D1044_2771 IDS_SOURCE_ROLL1: "ROLL1"\
*QDV_IDC_D1044_2771 IDS_SOURCE_ROLL2: "ROLL2"\
*QDV_IDC_D1044_2771 IDS_SOURCE_MANUAL: "MANUAL"\
*CloseUI
